// Whole songs through the chart runner's core: touch scripts in song-clock and frame times,
// pauses, the JSON lines and summary, and refused charts, touch files and options.
#include "ChartRun.h"
#include "support/PackSongs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ChartRunTest : public ::testing::Test {
  protected:
    ChartRunTest() {
        const char* data = std::getenv("GAME_DATA_DIR");
        dir = fs::path(data ? data : fs::temp_directory_path().string()) / "chart-run" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
    }
    std::string Write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "chart-run");
        std::vector<const char*> argv;
        for (auto& a : args)
            argv.push_back(a.c_str());
        std::ostringstream o, e;
        int rc = chartrun::Main(static_cast<int>(argv.size()), argv.data(), o, e);
        out = o.str();
        err = e.str();
        lines.clear();
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            lines.push_back(json::parse(l));
        return rc;
    }
    std::vector<json> Of(const std::string& event) const {
        std::vector<json> r;
        for (const json& j : lines) {
            if (j["event"] == event)
                r.push_back(j);
        }
        return r;
    }

    fs::path dir;
    std::string out, err;
    std::vector<json> lines;
};

const char* kChart = R"({"song":{"bpm":120,"speed":2,"player2":"dad","notes":[
  {"mustHitSection":true,"sectionNotes":[{"note":[500,0,0]},{"note":[1000,1,600]}]},
  {"mustHitSection":false,"sectionNotes":[{"note":[1500,2,0]},{"note":[2000,5,0]}]}]}})";

TEST_F(ChartRunTest, PlaysASongWithTouchesAndReportsEveryCallbackInOrder) {
    std::string chart = Write("song.json", kChart);
    std::string touches = Write("touches.txt",
                                "# a tap, a hold held to its end, a late press\n"
                                "480 0 down   # a comment may follow an action\n520 0 up\n\n"
                                "1000 1 down\n1700 1 up\n"
                                "2200 0 down\nframe:999 0 up\n");
    ASSERT_EQ(Run({"--chart", chart, "--touches", touches}), 0) << err;
    EXPECT_TRUE(err.empty()) << err;
    ASSERT_FALSE(lines.empty());
    const json& summary = lines.back();
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["finished"], 1);

    auto correct = Of("correct");
    ASSERT_EQ(correct.size(), 4u);  // the tap, and the hold's steps at 0, 300 and 600 ms
    EXPECT_EQ(correct[0]["start"], 500);
    EXPECT_EQ(correct[0]["grade"], "Sick");
    EXPECT_GE(correct[0]["songTime"].get<double>(), 480);
    EXPECT_LT(correct[0]["songTime"].get<double>(), 480 + 17);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(correct[i]["start"], 1000);
        EXPECT_EQ(correct[i]["key"], 1);
        EXPECT_EQ(correct[i]["mustHit"], true);
    }
    // The press at 2200 ms is in another lane than the 2000 ms note: missed at 2300.
    auto loss = Of("loss");
    ASSERT_EQ(loss.size(), 1u);
    EXPECT_GT(loss[0]["songTime"].get<double>(), 2300);
    EXPECT_EQ(loss[0]["start"], 0);
    // The opponent's note at 1500 ms sings, with mustHit false.
    bool sang = false;
    for (const json& h : Of("hit"))
        sang = sang || (h["start"] == 1500 && h["mustHit"] == false);
    EXPECT_TRUE(sang);

    EXPECT_EQ(summary["correct"], 4);
    EXPECT_EQ(summary["loss"], 1);
    EXPECT_EQ(summary["Sick"], 4);
    EXPECT_EQ(summary["beat"], static_cast<int>(Of("beat").size()));
    EXPECT_EQ(summary["playerNotes"], 3);
    EXPECT_EQ(summary["opponentNotes"], 1);
    // Lines come in frame order; the song ends one second before the clip does (2 s + 3 s).
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_LE(lines[i - 1]["frame"].get<int>(), lines[i]["frame"].get<int>());
    auto finished = Of("finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_NEAR(finished[0]["songTime"].get<double>(), 4000, 20);
}

TEST_F(ChartRunTest, APauseByFrameHoldsTheClockAndTheMisses) {
    std::string chart = Write("song.json", kChart);
    std::string touches = Write("touches.txt", "frame:90 pause\nframe:390 resume\n");
    ASSERT_EQ(Run({"--chart", chart, "--touches", touches, "--fps", "60"}), 0) << err;
    auto loss = Of("loss");
    ASSERT_GE(loss.size(), 3u);  // nothing is pressed: every player note is missed
    // The tap at 500 ms is missed at 800 ms of song time, after the 300 paused frames.
    EXPECT_GT(loss[0]["frame"].get<int>(), 390);
    EXPECT_GT(loss[0]["songTime"].get<double>(), 800);
    EXPECT_EQ(lines.back()["finished"], 1);
    EXPECT_GT(lines.back()["frames"].get<int>(), 300 + 60 * 5);
}

TEST_F(ChartRunTest, ATallerFieldTravelsLongerAndTheClipLengthCanBeSet) {
    std::string chart = Write("song.json", kChart);
    ASSERT_EQ(
        Run({"--chart", chart, "--spawn-y", "10", "--target-y", "-2", "--clip-length", "3.5"}), 0)
        << err;
    auto finished = Of("finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_NEAR(finished[0]["songTime"].get<double>(), 2500, 20);
    // 12 units at speed 2: a 2 s pre-roll before the music's 2.5 s.
    EXPECT_NEAR(finished[0]["frame"].get<int>(), 60 * 4.5, 2);
}

struct Refusal {
    const char* what;
    std::string chart;
    std::string touches;
    std::vector<std::string> extra;
    const char* message;
};

TEST_F(ChartRunTest, RefusesBadInputWithStatus2AndOneLine) {
    const Refusal cases[] = {
        {"no notes", R"({"song":{"bpm":120,"speed":2}})", "", {}, "missing \"notes\""},
        {"short triple",
         R"({"song":{"bpm":120,"speed":2,"notes":[{"sectionNotes":[{"note":[1,2]}]}]}})",
         "",
         {},
         "needs 3"},
        {"speed 0",
         R"({"song":{"bpm":120,"speed":0,"notes":[]}})",
         "",
         {},
         "\"speed\" must be positive"},
        {"direction 9",
         R"({"song":{"bpm":120,"speed":2,"notes":[{"sectionNotes":[{"note":[1,9,0]}]}]}})",
         "",
         {},
         "outside 0 to 7"},
        {"not JSON", "bpm: 120", "", {}, "not JSON"},
        {"bad lane", kChart, "100 4 down\n", {}, "touches.txt:1: the lane must be"},
        {"bad word", kChart, "100 0 down\n200 0 sideways\n", {}, "touches.txt:2: expected"},
        {"timed pause", kChart, "100 pause\n", {}, "need a frame:N time"},
        {"bad fps", kChart, "", {"--fps", "0"}, "--fps must be"},
        {"days long",
         R"({"song":{"bpm":120,"speed":2,"notes":[{"sectionNotes":[{"note":[2000000000,1,0]}]}]}})",
         "",
         {},
         "beyond the runner's limit"},
        {"unknown option", kChart, "", {"--speed", "2"}, "unknown option --speed"},
        {"unknown flag alone", kChart, "", {"--bogus"}, "unknown option --bogus"},
        {"the game's option", kChart, "", {"--window", "800x600"}, "unknown option --window"},
        {"no value", kChart, "", {"--fps"}, "--fps needs a value: a number from 1 to 1000"},
        {"trailing garbage", kChart, "", {"--fps", "60x"}, "--fps must be"},
        {"spawn far away",
         kChart,
         "",
         {"--spawn-y", "1e30"},
         "--spawn-y must be a number from -1000 to 1000, not \"1e30\""},
        {"target far away", kChart, "", {"--target-y", "-100000"}, "from -1000 to 1000"},
        {"not finite", kChart, "", {"--spawn-y", "nan"}, "--spawn-y must be"},
        {"clip too long",
         kChart,
         "",
         {"--clip-length", "1e12"},
         "--clip-length must be a number from 0.001 to 10800"},
        {"same heights", kChart, "", {"--spawn-y", "-2"}, "--spawn-y and --target-y must differ"},
        // Bytes that are not text are shown escaped, never written to the terminal as they are.
        {"binary touches",
         kChart,
         "\x7f"
         "ELF\x01\x1b[2J\"\\ 0 down\n",
         {},
         "touches.txt:1: \"\\x7fELF\\x01\\x1b[2J\\\"\\\\\" is neither"},
    };
    for (const Refusal& c : cases) {
        std::string chart = Write("chart.json", c.chart);
        std::vector<std::string> args{"--chart", chart};
        if (!c.touches.empty()) {
            args.push_back("--touches");
            args.push_back(Write("touches.txt", c.touches));
        }
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Run(args), 2) << c.what;
        EXPECT_TRUE(out.empty()) << c.what << ": nothing played";
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    }
    EXPECT_EQ(Run({"--chart", (dir / "missing.json").string()}), 2);
    EXPECT_NE(err.find("missing.json: cannot be read"), std::string::npos) << err;

    // Names that are no file of the kind asked for are refused before anything is read.
    std::string chart = Write("chart.json", kChart);
    fs::path big = dir / "big.json";
    Write("big.json", "");
    fs::resize_file(big, 64 << 20);
    const std::pair<std::vector<std::string>, std::string> notFiles[] = {
        {{"--chart", dir.string()}, dir.string() + ": is a folder, not a chart"},
        {{"--chart", "/dev/zero"}, "/dev/zero: is not a regular file"},
        {{"--chart", big.string()}, "big.json: is 64 MiB, over the limit of 16 MiB for a chart"},
        {{"--chart", chart, "--touches", dir.string()},
         dir.string() + ": is a folder, not a touch file"},
        {{"--chart", chart, "--touches", "/dev/zero"}, "/dev/zero: is not a regular file"},
    };
    for (const auto& [args, message] : notFiles) {
        EXPECT_EQ(Run(args), 2) << message;
        EXPECT_TRUE(out.empty()) << message;
        EXPECT_NE(err.find(message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(ChartRunTest, ARunThatCannotFinishSaysSoAndEveryTouchIsAccountedFor) {
    std::string chart = Write("song.json", kChart);
    // A frame far longer than the engine's longest step still plays the song to its end.
    ASSERT_EQ(Run({"--chart", chart, "--fps", "1"}), 0) << err;
    EXPECT_EQ(lines.back()["finished"], 1);

    // Touches in frames after the song ended were never delivered.
    std::string late = Write("late.txt", "480 0 down\n520 0 up\nframe:5000000 0 down\n");
    ASSERT_EQ(Run({"--chart", chart, "--touches", late}), 0) << err;
    EXPECT_EQ(lines.back()["finished"], 1);
    EXPECT_EQ(lines.back()["correct"], 1);
    EXPECT_EQ(lines.back()["undeliveredTouches"], 1);
    EXPECT_LT(lines.back()["frames"].get<int>(), 5000000);

    // A pause never resumed stops the song: the run reports what it saw, then fails naming why.
    std::string paused = Write("paused.txt", "# hold on\nframe:30 pause\n");
    EXPECT_EQ(Run({"--chart", chart, "--touches", paused}), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["event"], "summary");
    EXPECT_EQ(lines.back()["finished"], 0);
    EXPECT_NE(err.find("paused.txt:2: the song was paused here and never resumed"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The songs of the built content pack, by folder, for one test each: a whole song through the
// runner takes seconds in a sanitized build, and ctest runs them side by side. A song is a folder
// that holds its chart.
std::vector<std::string> PackSongs() {
    return testing_support::SongFolders(fs::path(GAME_CONTENT_PACK_DIR) / "songs",
                                        [](const fs::path& folder, const std::string& name) {
                                            return fs::exists(folder / (name + "_output.json"));
                                        });
}

class PackChart : public ChartRunTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PackChart, EveryChartPlaysToItsEnd) {
    const std::string& song = GetParam();
    for (const char* suffix : {"-easy", "", "-hard"}) {
        fs::path chart =
            fs::path(GAME_CONTENT_PACK_DIR) / "songs" / song / (song + suffix + "_output.json");
        ASSERT_EQ(Run({"--chart", chart.string()}), 0) << chart << ": " << err;
        EXPECT_EQ(lines.back()["finished"], 1) << chart;
        EXPECT_GT(lines.back()["playerNotes"].get<int>(), 0) << chart;
        EXPECT_GE(lines.back()["loss"].get<int>(), lines.back()["playerNotes"].get<int>())
            << chart;  // untouched: every player note is missed
    }
}

// Played by a perfect player (each press 10 ms early, each release once the note or the last
// step of its hold is scored), the hard chart loses nothing and grades nothing Bad: no note is
// engaged by the press of another in its lane, and no hold ends where its last step is late.
TEST_P(PackChart, TheHardChartCanBePlayedWithoutAMiss) {
    const std::string& song = GetParam();
    fs::path chart =
        fs::path(GAME_CONTENT_PACK_DIR) / "songs" / song / (song + "-hard_output.json");
    std::ifstream in(chart);
    const json root = json::parse(in);
    struct Touch {
        int ms, lane;
        bool down;
    };
    std::vector<Touch> touches;
    for (const json& section : root["song"]["notes"]) {
        const bool must = section["mustHitSection"].get<bool>();
        for (const json& n : section["sectionNotes"]) {
            const int start = n["note"][0], direction = n["note"][1], hold = n["note"][2];
            if (must != (direction <= 3))
                continue;
            touches.push_back({start - 10, direction % 4, true});
            // A hold is scored every 300 ms up to 300 ms past its end: held until its last step.
            touches.push_back(
                {start + (hold > 0 ? (hold / 300 + 1) * 300 + 20 : 30), direction % 4, false});
        }
    }
    ASSERT_FALSE(touches.empty());
    std::stable_sort(touches.begin(), touches.end(),
                     [](const Touch& a, const Touch& b) { return a.ms < b.ms; });
    std::string script;
    for (const Touch& t : touches)
        script +=
            std::to_string(t.ms) + " " + std::to_string(t.lane) + (t.down ? " down\n" : " up\n");
    ASSERT_EQ(Run({"--chart", chart.string(), "--touches", Write("perfect.txt", script)}), 0)
        << err;
    const json& summary = lines.back();
    EXPECT_EQ(summary["finished"], 1) << chart;
    EXPECT_EQ(summary["loss"], 0) << chart;
    EXPECT_EQ(summary["Bad"], 0) << chart;
    EXPECT_EQ(summary["Shit"], 0) << chart;
    EXPECT_GE(summary["Sick"].get<int>(), summary["playerNotes"].get<int>()) << chart;
}

INSTANTIATE_TEST_SUITE_P(Pack, PackChart, ::testing::ValuesIn(PackSongs()),
                         testing_support::SongCaseName);

TEST(PackCharts, ThePackHasItsSongs) {
    std::vector<std::string> songs = PackSongs();
    EXPECT_NE(std::find(songs.begin(), songs.end(), "tutorial"), songs.end());
}

}  // namespace
