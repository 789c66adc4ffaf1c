// Replays: an attempt played in the game leaves a touch file that chart-run judges exactly as the
// game did; the win panel's "watch replay" plays it back through the lane buttons with the same
// judgements, storing, reporting and recording nothing; only the newest replays are kept.
#include "app/PlayRun.h"
#include "automation/Run.h"

#include "ChartRun.h"
#include "play/Chart.h"
#include "play/InputButton.h"
#include "play/LanePlayers.h"
#include "play/NoteReader.h"
#include "play/PlayHandoffs.h"
#include "play/Replay.h"
#include "play/SceneProcess.h"
#include "support/DataFiles.h"
#include "support/ScopedSetting.h"

#include "platform/data_path.h"
#include "platform/engine/FileRead.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Settings.h"
#include "platform/json.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/services/fake/FakeServices.h"
#include "platform/ui.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kSong = "tamberlo";
constexpr int kDiff = 2;

fs::path ChartOf(const std::string& song, int diff) {
    const char* suffix = diff == 0 ? "-easy" : diff == 2 ? "-hard" : "";
    return fs::path(GAME_CONTENT_PACK_DIR) / "songs" / song / (song + suffix + "_output.json");
}

// One judgement as the screen got it: "correct <start> <key> <grade> @<clock>" or "loss @<clock>".
std::string Judgement(const char* event, const play::MusicNote* n, const char* grade, float at) {
    if (n)
        return fmt::format("{} {} {} {} @{}", event, n->start, n->key, grade, at);
    return fmt::format("{} @{}", event, at);
}

// The score a sequence of judgements earns by the rules of play: a Sick step 20 points and a
// Good one 10, each plus twice the combo it raises; a Bad step 5 and a miss nothing, both
// resetting the combo.
int ScoreOf(const std::vector<std::string>& judgements) {
    const struct {
        const char* grade;
        bool keepsCombo;
        int points;
    } rules[] = {{" Sick @", true, 20}, {" Good @", true, 10}, {" Bad @", false, 5}};
    int score = 0, combo = 0;
    for (const std::string& j : judgements) {
        bool known = false;
        for (const auto& r : rules) {
            if (j.find(r.grade) == std::string::npos)
                continue;
            known = true;
            combo = r.keepsCombo ? combo + 1 : 0;
            score += r.points + (r.keepsCombo ? 2 * combo : 0);
        }
        EXPECT_TRUE(known || j.rfind("loss", 0) == 0) << j;
        if (!known)
            combo = 0;
    }
    return score;
}

// Follows the songs of a run: each song's judgements, and what the screen did at its result.
// With `watch` the first win taps the win panel's "watch replay" button.
class Follow : public play::PlayHandoff {
  public:
    bool watch = false;
    std::vector<std::vector<std::string>> songs;
    std::vector<bool> replays;
    int winSteps = 0;
    bool laneLitInReplay = false;
    bool buttonShown = false;

    void SongStart(play::SceneProcess& screen) override {
        songs.emplace_back();
        replays.push_back(screen.replaying());
        play::NoteReader* r = screen.reader.get();
        if (!r || wrapped_ == r)
            return;
        wrapped_ = r;
        auto correct = r->callback_correct;
        r->callback_correct = [this, correct](const play::MusicNote& n, play::PressState g) {
            songs.back().push_back(
                Judgement("correct", &n, play::PressStateName(g), play::NoteReader::SongTime));
            correct(n, g);
        };
        auto loss = r->callback_loss;
        r->callback_loss = [this, loss](const play::MusicNote& n, int s) {
            songs.back().push_back(Judgement("loss", nullptr, "", play::NoteReader::SongTime));
            loss(n, s);
        };
        // The lane buttons light while a replay presses them, as under a finger.
        engine::Engine& e = screen.gameObject()->engine();
        engine::Ref<play::SceneProcess> self(&screen);
        e.AddFrameHook(engine::FramePhase::Draw, [this, self, &e] {
            if (!self || !self->replaying())
                return;
            for (play::InputButton* b : e.FindObjectsOfType<play::InputButton>()) {
                auto* button = b->gameObject()->GetComponent<engine::Button>();
                laneLitInReplay = laneLitInReplay || (button && button->isPressed());
            }
            // A finger drumming on a lane while the replay plays changes nothing.
            if (engine::Time::frameCount() % 10 == 0) {
                engine::PointerEvent finger;
                finger.pointerId = 7;
                finger.phase = engine::Time::frameCount() % 20 == 0 ? engine::PointerPhase::Down
                                                                    : engine::PointerPhase::Up;
                finger.target.Reset(play::FindLaneButtons(e)[1].get());
                e.input().Queue(finger);
            }
        });
    }
    void WinSteps(play::SceneProcess&, const catalogue::MenuSong*, int) override {
        ++winSteps;
    }
    void Win(play::SceneProcess& screen, const catalogue::MenuSong*) override {
        if (!watch || screen.replaying())
            return;
        watch = false;
        engine::GameObject* button = screen.watchReplayButton.get();
        buttonShown = button && button->activeInHierarchy();
        // A tap on the button in the next frame's events calls what the button binds.
        engine::Ref<engine::GameObject> target(button);
        engine::Engine& e = screen.gameObject()->engine();
        tap_ = e.AddFrameHook(engine::FramePhase::Events, [this, target, &e] {
            if (auto* b = target ? target->GetComponent<engine::Button>() : nullptr) {
                for (const engine::MethodCall& call : b->clickCalls)
                    call.Invoke();
            }
            e.RemoveFrameHook(tap_);
        });
    }

  private:
    play::NoteReader* wrapped_ = nullptr;
    uint64_t tap_ = 0;
};

using testing_support::ScopedSetting;

class ReplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
        const char* base = std::getenv("GAME_DATA_DIR");
        data = fs::path(base ? base : "/tmp") /
               fmt::format("replay-test-{}-{}", getpid(), ++counter);
        fs::remove_all(data);
        engine::SetDataPath(data);
    }
    void TearDown() override {
        engine::SetDataPath({});
        engine::Resources::SetRoot({});
        fs::remove_all(data);
    }

    std::vector<fs::path> Replays() const { return testing_support::FilesIn(data / "replays"); }

    // Presses for the chart's player notes, a finger's worth of mistakes: some early, some
    // late, every sixth note left alone (a miss), holds let go early now and then.
    std::string Touches() const {
        engine::FileText file = engine::ReadFileCapped(ChartOf(kSong, kDiff), 1 << 24, "a chart");
        play::ChartResult chart = play::ReadChart(file.text, "chart");
        EXPECT_TRUE(chart.ok) << chart.error;
        struct Touch {
            double ms;
            int lane;
            bool down;
        };
        std::vector<Touch> touches;
        const double offsets[] = {-70, -30, 0, 12, 45, 160, -130};
        int i = 0;
        for (const play::MusicNote& n : chart.data.musicNotes_musthit) {
            ++i;
            if (i % 6 == 0)
                continue;
            const int lane = ((n.key % 4) + 4) % 4;
            const double at = n.start + offsets[i % 7];
            double up = at + 40;
            if (n.length > 0)
                up = i % 4 == 0 ? n.start + n.length / 2 : n.start + n.length + 20;
            touches.push_back({at, lane, true});
            touches.push_back({up, lane, false});
        }
        std::stable_sort(touches.begin(), touches.end(),
                         [](const Touch& a, const Touch& b) { return a.ms < b.ms; });
        std::string text;
        for (const Touch& t : touches)
            text += fmt::format("{} {} {}\n", t.ms, t.lane, t.down ? "down" : "up");
        return text;
    }

    int Game(app::PlayOptions o, Follow& follow) {
        play::PlayHandoffs::Registration r = play::PlayHandoffs::Add(&follow);
        std::ostringstream out, errText;
        const int status = automation::RunPlay(o, out, errText);
        err = errText.str();
        results.clear();
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            json j = json::parse(line, nullptr, false);
            if (j.is_object() && j.value("event", "") == "result")
                results.push_back(j);
        }
        return status;
    }

    // chart-run's judgements of the replay file, in order.
    std::vector<std::string> ChartRun(const fs::path& replay) {
        chartrun::Options o;
        o.chartPath = ChartOf(kSong, kDiff).string();
        o.touchesPath = replay.string();
        o.fps = 60;
        std::ostringstream out, errText;
        EXPECT_EQ(chartrun::Run(o, out, errText), 0) << errText.str();
        std::vector<std::string> judgements;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            json j = json::parse(line);
            const std::string event = j["event"];
            const float at = j.value("songTime", 0.0f);
            if (event == "correct") {
                play::MusicNote n;
                n.start = j["start"].get<float>();
                n.key = j["key"].get<int>();
                judgements.push_back(
                    Judgement("correct", &n, j["grade"].get<std::string>().c_str(), at));
            } else if (event == "loss") {
                judgements.push_back(Judgement("loss", nullptr, "", at));
            } else if (event == "summary") {
                EXPECT_EQ(j["undeliveredTouches"], 0) << line;
            }
        }
        return judgements;
    }

    static inline int counter = 0;
    services::fake::ScopedFakeServices fakes;
    fs::path data;
    std::string err;
    std::vector<json> results;
};

TEST_F(ReplayTest, AnAttemptReplayedThroughChartRunGivesTheSameJudgementsAndScore) {
    // By the frame that sees each press, and at each press's own time.
    for (const char* atPressTime : {"false", "true"}) {
        SCOPED_TRACE(atPressTime);
        ScopedSetting setting("GAME_JUDGE_AT_PRESS_TIME", atPressTime);
        for (const fs::path& f : Replays())
            fs::remove(f);
        std::ofstream(data / "presses.touches") << Touches();
        app::PlayOptions o;
        o.headless = true;
        o.song = kSong;
        o.diff = kDiff;
        o.quitAfterResult = true;
        o.touchesFile = (data / "presses.touches").string();
        Follow follow;
        ASSERT_EQ(Game(o, follow), 0) << err;
        ASSERT_EQ(follow.songs.size(), 1u);
        const std::vector<std::string>& played = follow.songs[0];
        ASSERT_EQ(results.size(), 1u);
        // The attempt has misses, steps of holds and more than one grade.
        const std::string all = fmt::format("{}", fmt::join(played, "\n"));
        EXPECT_GT(results[0]["loss"].get<int>(), 5) << all;
        EXPECT_NE(all.find("Good"), std::string::npos);
        EXPECT_NE(all.find("Bad"), std::string::npos);

        const std::vector<fs::path> files = Replays();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename().string().rfind(fmt::format("{}-{}-", kSong, kDiff), 0), 0u)
            << files[0];
        const std::vector<std::string> judged = ChartRun(files[0]);
        EXPECT_EQ(judged, played);
        EXPECT_EQ(ScoreOf(judged), results[0]["score"].get<int>());
    }
}

TEST_F(ReplayTest, WatchReplayPlaysTheAttemptBackThroughTheLanesAndStoresNothing) {
    std::ofstream(data / "presses.touches") << Touches();
    app::PlayOptions o;
    o.headless = true;
    o.song = kSong;
    o.diff = kDiff;
    o.touchesFile = (data / "presses.touches").string();
    // Two songs' worth of frames: the attempt, then its replay from the win panel.
    o.maxFrames = 2 * 60 * 150;
    o.quitAfterResult = false;
    engine::LogCapture log;
    Follow follow;
    follow.watch = true;
    // The attempt must win for the win panel; the touch file's misses leave it standing.
    ASSERT_EQ(Game(o, follow), 0) << err;
    ASSERT_EQ(follow.songs.size(), 2u);
    EXPECT_TRUE(follow.buttonShown);
    EXPECT_EQ(follow.replays, (std::vector<bool>{false, true}));
    EXPECT_EQ(follow.songs[1], follow.songs[0]);
    EXPECT_TRUE(follow.laneLitInReplay);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["state"], "WIN");
    EXPECT_EQ(results[1]["state"], "WIN");
    EXPECT_EQ(results[1]["score"], results[0]["score"]);
    EXPECT_EQ(results[1]["stars"], results[0]["stars"]);
    EXPECT_TRUE(results[1].value("replay", false));
    EXPECT_FALSE(results[0].contains("replay"));
    // No stars stored, no level report, no interstitial, no new replay for the replay.
    EXPECT_EQ(follow.winSteps, 1);
    EXPECT_EQ(log.Count("CSLevelLog"), 1u);
    EXPECT_EQ(log.Count("\"type\":\"Interstitial\""), 1u);
    EXPECT_EQ(Replays().size(), 1u);

    // The same file from the command line: its head picks the song; the result is the same.
    const std::vector<fs::path> files = Replays();
    ASSERT_EQ(files.size(), 1u);
    app::PlayOptions r;
    r.headless = true;
    r.quitAfterResult = true;
    r.replayFile = files[0].string();
    Follow again;
    ASSERT_EQ(Game(r, again), 0) << err;
    ASSERT_EQ(again.songs.size(), 1u);
    EXPECT_EQ(again.songs[0], follow.songs[0]);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["score"], follow.songs.empty() ? 0 : ScoreOf(follow.songs[0]));
    EXPECT_EQ(results[0]["song"], kSong);
    EXPECT_EQ(results[0]["diff"], kDiff);
    EXPECT_EQ(Replays().size(), 1u);
}

TEST_F(ReplayTest, TheNewestFiftyAreKeptAndBadFilesAreRefusedNamingThem) {
    for (int i = 0; i < 53; ++i) {
        play::Replay r;
        r.song = i == 0 ? "../escape" : "lantern";
        r.diff = 1;
        r.recorded = fmt::format("2026-12-24T09:00:{:02}.000Z", i);
        r.presses.push_back({1000.0 + i, i % 4, true});
        play::Replay::Save(r);
    }
    engine::WaitForBackgroundWrites();
    std::vector<fs::path> files = Replays();
    ASSERT_EQ(files.size(), play::Replay::kKept);
    // The three oldest went; no name left the folder.
    EXPECT_EQ(files.front().filename(), "lantern-1-2026-12-24T09-00-03.000Z.touches");
    EXPECT_FALSE(fs::exists(data / "escape-1-2026-12-24T09-00-00.000Z.touches"));
    // A saved replay reads back as the touch file it is, with its head.
    engine::FileText text = engine::ReadFileCapped(files.back(), 1 << 20, "a replay");
    play::Replay back;
    std::string error;
    ASSERT_TRUE(play::Replay::ReadHeader(text.text, "r", back, error)) << error;
    EXPECT_EQ(back.song, "lantern");
    EXPECT_FALSE(back.practice);
    // A practice run's replay says so, so it goes on with an empty bar as the run did.
    {
        play::Replay practised;
        practised.song = "lantern";
        practised.rate = 0.9f;
        practised.practice = true;
        play::Replay read;
        ASSERT_TRUE(play::Replay::ReadHeader(practised.Format(), "p", read, error)) << error;
        EXPECT_TRUE(read.practice);
        EXPECT_FLOAT_EQ(read.rate, 0.9f);
    }
    std::vector<chartrun::TouchAction> actions;
    ASSERT_TRUE(chartrun::ParseTouches(text.text, "r", actions, error)) << error;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].ms, 1052.0);

    // Files --replay refuses, each with one line naming the file.
    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"1000 0 down\n", "no \"# song: FOLDER\""},
        {"# song: ../../etc\n1000 0 down\n", "song:"},
        {"# song: lantern\n# diff: 7\n", "diff:"},
        {"# song: lantern\nframe:3 pause\n", "song-clock times only"},
        {"# song: lantern\n100 9 down\n", "lane"},
        {"# song: lantern\n# practice: maybe\n", "practice:"},
    };
    for (const auto& b : bad) {
        const fs::path f = data / "bad.touches";
        std::ofstream(f) << b.text;
        app::PlayOptions o;
        o.headless = true;
        o.quitAfterResult = true;
        o.replayFile = f.string();
        Follow follow;
        EXPECT_EQ(Game(o, follow), 2) << b.text;
        EXPECT_NE(err.find(f.string()), std::string::npos) << err;
        EXPECT_NE(err.find(b.says), std::string::npos) << err;
        EXPECT_TRUE(follow.songs.empty());
    }
}

}  // namespace
