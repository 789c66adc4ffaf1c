// The game and the chart runner kept together: every chart of the pack played through the whole
// play screen headless on seeded touch files (early, late, outside the windows, chords, holds let
// go early), and its judgements compared, in order, with chart-run's on the same file, with
// chart-run's on the replay the game wrote and with the game's own playback of that replay.
#include "app/PlayRun.h"
#include "automation/Run.h"

#include "ChartRun.h"
#include "support/DataFiles.h"
#include "play/Chart.h"
#include "play/NoteReader.h"
#include "play/PlayHandoffs.h"
#include "play/SceneProcess.h"

#include "platform/data_path.h"
#include "platform/engine/FileRead.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Settings.h"
#include "platform/json.h"
#include "platform/services/fake/FakeServices.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path ChartOf(const std::string& song, int diff) {
    const char* suffix = diff == 0 ? "-easy" : diff == 2 ? "-hard" : "";
    return fs::path(GAME_CONTENT_PACK_DIR) / "songs" / song / (song + suffix + "_output.json");
}

// One judgement: "correct <start> <key> <grade> @<clock>" or "loss @<clock>".
std::string CorrectLine(float start, int key, const std::string& grade, float at) {
    return fmt::format("correct {} {} {} @{}", start, key, grade, at);
}
std::string LossLine(float at) {
    return fmt::format("loss @{}", at);
}

// What the play screen was told, song by song, in the order it was told.
class Judgements : public play::PlayHandoff {
  public:
    std::vector<std::vector<std::string>> songs;

    void SongStart(play::SceneProcess& screen) override {
        songs.emplace_back();
        play::NoteReader* r = screen.reader.get();
        if (!r || wrapped_ == r)
            return;
        wrapped_ = r;
        auto correct = r->callback_correct;
        r->callback_correct = [this, correct](const play::MusicNote& n, play::PressState g) {
            songs.back().push_back(
                CorrectLine(n.start, n.key, play::PressStateName(g), play::NoteReader::SongTime));
            correct(n, g);
        };
        auto loss = r->callback_loss;
        r->callback_loss = [this, loss](const play::MusicNote& n, int s) {
            songs.back().push_back(LossLine(play::NoteReader::SongTime));
            loss(n, s);
        };
    }

  private:
    play::NoteReader* wrapped_ = nullptr;
};

// A finger's worth of presses for a chart's player notes, from a fixed seed: most near the
// note, some far early or late inside the windows, some outside them (engaging nothing), a few
// notes left alone, holds let go early or held past their end. Chords come from the chart.
// Only the seeded engine's raw numbers are used, so the file is the same on every library.
std::string SeededTouches(const std::string& song, int diff, uint32_t seed) {
    engine::FileText file = engine::ReadFileCapped(ChartOf(song, diff), 1 << 24, "a chart");
    play::ChartResult chart = play::ReadChart(file.text, "chart");
    EXPECT_TRUE(chart.ok) << chart.error;
    std::mt19937 rng(seed);
    auto uniform = [&rng](double lo, double hi) {
        return lo + (hi - lo) * (static_cast<double>(rng()) / 4294967296.0);
    };
    struct Touch {
        double ms;
        int lane;
        bool down;
    };
    std::vector<Touch> touches;
    std::array<double, 4> freeFrom{-1e9, -1e9, -1e9, -1e9};
    for (const play::MusicNote& n : chart.data.musicNotes_musthit) {
        const int lane = ((n.key % 4) + 4) % 4;
        const uint32_t kind = rng() % 20;
        if (kind == 0)
            continue;  // left alone: a miss
        double at = n.start;
        if (kind <= 9)
            at += uniform(-60, 60);  // Sick or Good
        else if (kind <= 15)
            at += uniform(-290, 290);  // anywhere in the windows
        else if (kind <= 17)
            at += (kind == 16 ? -1 : 1) * uniform(305, 420);  // outside: engages nothing
        else
            at += uniform(-110, 110);
        double up = at + uniform(8, 140);
        if (n.length > 0)
            up = rng() % 3 == 0 ? n.start + uniform(0, n.length)          // let go early
                                : n.start + n.length + uniform(-40, 380);  // held to the end
        // One finger a lane: a press comes after the lane's last release.
        at = std::max(at, freeFrom[static_cast<size_t>(lane)] + 1);
        up = std::max(up, at + 1);
        freeFrom[static_cast<size_t>(lane)] = up;
        touches.push_back({at, lane, true});
        touches.push_back({up, lane, false});
    }
    std::stable_sort(touches.begin(), touches.end(),
                     [](const Touch& a, const Touch& b) { return a.ms < b.ms; });
    std::string text;
    for (const Touch& t : touches)
        text += fmt::format("{:.1f} {} {}\n", t.ms, t.lane, t.down ? "down" : "up");
    return text;
}

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        setenv(name, value, 1);
        engine::Settings::Shared().Reload();
    }
    ~ScopedEnv() {
        unsetenv(name_);
        engine::Settings::Shared().Reload();
    }

  private:
    const char* name_;
};

struct Chart {
    const char* song;
    int diff;
};
void PrintTo(const Chart& c, std::ostream* os) {
    *os << c.song << " " << c.diff;
}

// Every chart of the pack.
const Chart kCharts[] = {
    {"tutorial", 0},    {"tutorial", 1},    {"tutorial", 2},    {"tamberlo", 0},
    {"tamberlo", 1},    {"tamberlo", 2},    {"carousel", 0},    {"carousel", 1},
    {"carousel", 2},    {"gridlock", 0},    {"gridlock", 1},    {"gridlock", 2},
    {"lantern", 0},     {"lantern", 1},     {"lantern", 2},     {"mango-mambo", 0},
    {"mango-mambo", 1}, {"mango-mambo", 2}, {"overclock", 0},   {"overclock", 1},
    {"overclock", 2},   {"pixel-heart", 0}, {"pixel-heart", 1}, {"pixel-heart", 2},
    {"slapjack", 0},    {"slapjack", 1},    {"slapjack", 2},
};

class CrossCheck : public ::testing::TestWithParam<Chart> {
  protected:
    void SetUp() override {
        engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
        const char* base = std::getenv("GAME_DATA_DIR");
        data = fs::path(base ? base : "/tmp") /
               fmt::format("cross-check-{}-{}-{}", getpid(), GetParam().song, GetParam().diff);
        fs::remove_all(data);
        engine::SetDataPath(data);
    }
    void TearDown() override {
        engine::SetDataPath({});
        engine::Resources::SetRoot({});
        fs::remove_all(data);
    }

    std::vector<fs::path> Replays() const { return testing_support::FilesIn(data / "replays"); }

    // The game headless on the touch file (or, with `replay`, on a replay file), its judgements
    // and its result line.
    std::vector<std::string> Game(const fs::path& file, bool replay, double fps, json& result) {
        app::PlayOptions o;
        o.headless = true;
        o.quitAfterResult = true;
        o.fps = fps;
        if (replay) {
            o.replayFile = file.string();
        } else {
            o.song = GetParam().song;
            o.diff = GetParam().diff;
            o.touchesFile = file.string();
        }
        Judgements seen;
        play::PlayHandoffs::Registration r = play::PlayHandoffs::Add(&seen);
        std::ostringstream out, err;
        EXPECT_EQ(automation::RunPlay(o, out, err), 0) << err.str();
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            json j = json::parse(line, nullptr, false);
            if (j.is_object() && j.value("event", "") == "result")
                result = j;
        }
        EXPECT_EQ(seen.songs.size(), 1u);
        return seen.songs.empty() ? std::vector<std::string>{} : seen.songs[0];
    }

    // chart-run on the file, its judgements in order.
    std::vector<std::string> ChartRun(const fs::path& touches, double fps) {
        chartrun::Options o;
        o.chartPath = ChartOf(GetParam().song, GetParam().diff).string();
        o.touchesPath = touches.string();
        o.fps = fps;
        std::ostringstream out, err;
        EXPECT_EQ(chartrun::Run(o, out, err), 0) << err.str();
        std::vector<std::string> judged;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            json j = json::parse(line);
            const std::string event = j["event"];
            const float at = j.value("songTime", 0.0f);
            if (event == "correct") {
                judged.push_back(CorrectLine(j["start"].get<float>(), j["key"].get<int>(),
                                             j["grade"].get<std::string>(), at));
            } else if (event == "loss") {
                judged.push_back(LossLine(at));
            } else if (event == "summary") {
                EXPECT_EQ(j["undeliveredTouches"], 0) << line;
            }
        }
        return judged;
    }

    // The file played in the game, in chart-run, and the game's replay of it in chart-run and
    // in the game: four sequences that must be one.
    void Compare(uint32_t seed, double fps) {
        SCOPED_TRACE(fmt::format("seed {} at {} fps", seed, fps));
        for (const fs::path& f : Replays())
            fs::remove(f);
        const fs::path touches = data / "presses.touches";
        std::ofstream(touches) << SeededTouches(GetParam().song, GetParam().diff, seed);
        json played;
        const std::vector<std::string> game = Game(touches, false, fps, played);
        ASSERT_FALSE(game.empty());
        // A file that judges only one kind of thing proves little.
        const std::string all = fmt::format("{}", fmt::join(game, "\n"));
        EXPECT_NE(all.find("Sick"), std::string::npos);
        EXPECT_NE(all.find("loss"), std::string::npos);

        const std::vector<std::string> runner = ChartRun(touches, fps);
        EXPECT_EQ(runner, game) << "chart-run on the touch file";
        const std::vector<fs::path> files = Replays();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(ChartRun(files[0], fps), game) << "chart-run on the game's replay";
        json replayed;
        EXPECT_EQ(Game(files[0], true, fps, replayed), game) << "the game's replay";
        EXPECT_EQ(replayed["score"], played["score"]);
        EXPECT_EQ(replayed["loss"], played["loss"]);
        EXPECT_EQ(replayed["correct"], played["correct"]);
    }

    services::fake::ScopedFakeServices fakes;
    fs::path data;
};

TEST_P(CrossCheck, TheGameTheChartRunnerAndTheReplayJudgeAlike) {
    const Chart c = GetParam();
    size_t index = 0;
    while (index < std::size(kCharts) && (std::string(kCharts[index].song) != c.song ||
                                          kCharts[index].diff != c.diff))
        ++index;
    const uint32_t seed = 1009 * static_cast<uint32_t>(index) + 17;
    ASSERT_NO_FATAL_FAILURE(Compare(seed, 60));
    // Every third chart once more, in turn at 30 fps, at 144 fps and judged at each press's
    // own time, on a file of its own: the song keeps the suite short.
    if (index % 3 != 0)
        return;
    switch (index / 3 % 3) {
        case 0:
            Compare(seed + 7919, 30);
            break;
        case 1:
            Compare(seed + 7919, 144);
            break;
        default: {
            ScopedEnv at("GAME_JUDGE_AT_PRESS_TIME", "true");
            Compare(seed + 7919, 60);
            break;
        }
    }
}

std::string ChartName(const ::testing::TestParamInfo<Chart>& info) {
    std::string name = fmt::format("{}_{}", info.param.song, info.param.diff);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryPackChart, CrossCheck, ::testing::ValuesIn(kCharts), ChartName);

}  // namespace
