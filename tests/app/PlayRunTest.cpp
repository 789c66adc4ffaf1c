// Whole songs of the content pack through the game's headless run: autoplay wins every
// difficulty of every song with no miss, an empty touch file loses, and the JSON lines, touch
// files and songs that cannot be played behave as the command line promises.
#include "app/PlayRun.h"
#include "automation/Run.h"
#include "support/PackSongs.h"
#include "support/ScopedSetting.h"

#include "platform/engine/DataPath.h"
#include "platform/engine/Resources.h"
#include "platform/json.h"
#include "platform/prefs.h"
#include "platform/services/desktop/DesktopAdMediation.h"
#include "platform/services/fake/FakeServices.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PlayRunTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR); }
    void TearDown() override { engine::Resources::SetRoot({}); }

    int Run(const app::PlayOptions& o) {
        std::ostringstream out, err;
        int status = automation::RunPlay(o, out, err);
        this->err = err.str();
        lines.clear();
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            json j = json::parse(line, nullptr, false);
            EXPECT_TRUE(j.is_object()) << "not a JSON line: " << line;
            lines.push_back(j);
        }
        return status;
    }
    static app::PlayOptions Headless(std::string song, int diff) {
        app::PlayOptions o;
        o.headless = true;
        o.song = std::move(song);
        o.diff = diff;
        o.quitAfterResult = true;
        return o;
    }
    std::string File(const std::string& name, const std::string& text) {
        const char* data = std::getenv("GAME_DATA_DIR");
        fs::path dir = fs::path(data ? data : "/tmp") / fmt::format("play-run-{}", getpid());
        fs::create_directories(dir);
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }

    services::fake::ScopedFakeServices fakes;
    std::vector<json> lines;
    std::string err;
};

std::vector<std::string> PackSongs() {
    return testing_support::SongFolders(fs::path(GAME_CONTENT_PACK_DIR) / "songs",
                                        [](const fs::path& folder, const std::string& name) {
                                            return fs::exists(folder / (name + "_output.json"));
                                        });
}

// One case per song of the pack, so the songs run side by side. At 30 frames a second: the
// presses land within a frame of each note, well inside the Sick window, in half the frames.
class PackSong : public PlayRunTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PackSong, AutoplayWinsEveryDifficultyWithNoMiss) {
    const std::string song = GetParam();
    for (int diff = 0; diff <= 2; ++diff) {
        SCOPED_TRACE(fmt::format("{} at {}", song, diff));
        app::PlayOptions o = Headless(song, diff);
        o.autoplay = true;
        o.fps = 30;
        ASSERT_EQ(Run(o), 0) << err;
        ASSERT_GE(lines.size(), 3u);
        const json& result = lines.back();
        EXPECT_EQ(result["event"], "result");
        EXPECT_EQ(result["state"], "WIN");
        EXPECT_EQ(result["loss"], 0);
        EXPECT_GT(result["correct"].get<int>(), 0);
        EXPECT_EQ(result["song"], song);
        EXPECT_EQ(result["diff"], diff);
        // Every line before it is a state change; the song starts idle, then plays.
        EXPECT_EQ(lines.front()["state"], "IDLD");
        EXPECT_EQ(lines[1]["state"], "PLAYING");
        EXPECT_EQ(lines[lines.size() - 2]["state"], "WIN");
    }
}

INSTANTIATE_TEST_SUITE_P(Pack, PackSong, ::testing::ValuesIn(PackSongs()),
                         testing_support::SongCaseName);

// Autoplay is a perfect player on any device: where presses arrive late (an input offset, such
// as the one a browser's reported latency starts with) it presses that much later, so the song
// scores as it does without one. Pressing at the notes' own times lost 20 of tamberlo's notes at
// +32 ms.
TEST_F(PlayRunTest, AutoplayScoresTheSameWhateverTheInputOffset) {
    for (const char* offset : {"0", "32", "-40", "120"}) {
        SCOPED_TRACE(std::string("input offset ") + offset);
        testing_support::ScopedSetting setting("GAME_INPUT_OFFSET", offset);
        lines.clear();
        app::PlayOptions o = Headless("tamberlo", 1);
        o.autoplay = true;
        ASSERT_EQ(Run(o), 0) << err;
        ASSERT_FALSE(lines.empty());
        const json& result = lines.back();
        EXPECT_EQ(result["state"], "WIN");
        EXPECT_EQ(result["loss"], 0);
        EXPECT_EQ(result["correct"], 99);
        EXPECT_EQ(result["score"], 11880);
    }
}

TEST(PackSongs, TheDefaultSongIsInThePack) {
    const std::vector<std::string> songs = PackSongs();
    EXPECT_NE(std::find(songs.begin(), songs.end(), "tamberlo"), songs.end());
}

TEST_F(PlayRunTest, AnEmptyTouchFileLosesAndATouchFileIsPlayedThroughTheLanes) {
    app::PlayOptions o = Headless("tutorial", 1);
    o.touchesFile = File("none.touches", "# nobody plays\n");
    ASSERT_EQ(Run(o), 0) << err;
    EXPECT_EQ(lines.back()["event"], "result");
    EXPECT_EQ(lines.back()["state"], "FAIL");
    EXPECT_GE(lines.back()["loss"].get<int>(), 5);
    EXPECT_EQ(lines.back()["correct"], 0);
    EXPECT_EQ(lines[lines.size() - 2]["state"], "FAIL");
}

TEST_F(PlayRunTest, RefusedTouchFilesAndUnplayableSongsExitWithTwoAndSayWhy) {
    app::PlayOptions bad = Headless("tutorial", 1);
    bad.touchesFile = File("bad.touches", "100 0 down\n200 7 down\n");
    EXPECT_EQ(Run(bad), 2);
    EXPECT_NE(err.find("bad.touches:2"), std::string::npos) << err;

    app::PlayOptions missing = Headless("tutorial", 1);
    missing.touchesFile = File("gone.touches", "") + ".nothing";
    EXPECT_EQ(Run(missing), 2);
    EXPECT_NE(err.find("cannot be read"), std::string::npos) << err;

    app::PlayOptions nosuch = Headless("no-such-song", 1);
    EXPECT_EQ(Run(nosuch), 2);
    EXPECT_NE(err.find("songs/no-such-song/"), std::string::npos) << err;
    for (const json& line : lines)
        EXPECT_NE(line["event"], "result");
}

TEST_F(PlayRunTest, WithoutQuittingTheRunStopsAtTheFrameLimit) {
    app::PlayOptions o = Headless("tutorial", 1);
    o.quitAfterResult = false;
    o.maxFrames = 120;
    ASSERT_EQ(Run(o), 0) << err;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["event"], "state");
    for (const json& line : lines)
        EXPECT_LE(line["frame"].get<int64_t>(), 120);
}

// Runs from the menu keep their progress in a data folder of their own.
class MenuRunTest : public PlayRunTest {
  protected:
    void SetUp() override {
        PlayRunTest::SetUp();
        const char* data = std::getenv("GAME_DATA_DIR");
        data_ = fs::path(data ? data : "/tmp") / fmt::format("menu-run-{}", getpid());
        fs::remove_all(data_);
        engine::SetDataPath(data_);
        engine::PreferenceStore::Reload();
    }
    void TearDown() override {
        engine::SetDataPath({});
        engine::PreferenceStore::Reload();
        fs::remove_all(data_);
        PlayRunTest::TearDown();
    }
    static app::PlayOptions FromMenu(std::string song, int diff, bool quit) {
        app::PlayOptions o = Headless(std::move(song), diff);
        o.fromMenu = true;
        o.menuFlow = true;
        o.autoplay = true;
        o.fps = 30;
        o.quitAfterResult = quit;
        o.maxFrames = quit ? 0 : 60;
        return o;
    }
    // The desktop's house ads, loading at once, in place of the scripted network.
    void HouseAds() {
        services::ServiceSet set = services::Installed();
        set.adMediation = std::make_shared<services::desktop::DesktopAdMediation>(
            services::desktop::HouseAdOptions{services::desktop::HouseAdFill::Always, 0});
        services::Install(set);
    }
    std::vector<json> Events(const std::string& event) const {
        std::vector<json> out;
        for (const json& j : lines) {
            if (j["event"] == event)
                out.push_back(j);
        }
        return out;
    }
    fs::path data_;
};

TEST_F(MenuRunTest, ALockedSongFromTheMenuIsWatchedPlayedWonAndStored) {
    for (bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quits at the result" : "goes back to the menu");
        engine::PreferenceStore::DeleteAll();
        HouseAds();
        ASSERT_EQ(Run(FromMenu("mango-mambo", 1, quit)), 0) << err;
        const std::vector<json> menus = Events("menu");
        const std::vector<json> results = Events("result");
        ASSERT_GE(menus.size(), 2u);
        ASSERT_EQ(results.size(), 1u);
        // The first tab, then the song's own, where its cell is locked.
        EXPECT_EQ(menus[0]["tab"], "HOT");
        EXPECT_EQ(menus[1]["tab"], "POP");
        bool lockedCell = false;
        for (const json& c : menus[1]["cells"])
            lockedCell = lockedCell || (c["song"] == "mango-mambo" && c["unlocked"] == false);
        EXPECT_TRUE(lockedCell);
        // The rewarded video runs its five seconds before the song starts.
        const std::vector<json> states = Events("state");
        ASSERT_FALSE(states.empty());
        EXPECT_GE(states.front()["frame"].get<int64_t>() - menus[1]["frame"].get<int64_t>(),
                  5 * 30);
        const json& result = results[0];
        EXPECT_EQ(result["state"], "WIN");
        EXPECT_EQ(result["song"], "mango-mambo");
        EXPECT_GE(result["stars"].get<int>(), 2);
        EXPECT_EQ(engine::PreferenceStore::GetInt("mango-mambo_1_star"), result["stars"]);
        EXPECT_EQ(engine::PreferenceStore::GetInt("mango-mambo_1_unlock"), 1);
        EXPECT_EQ(engine::PreferenceStore::GetString("justPlayed"), "mango-mambo");
        if (quit) {
            EXPECT_EQ(lines.back()["event"], "result");
        } else {
            // Back on the menu, which it stays on.
            EXPECT_EQ(lines.back()["event"], "menu");
            EXPECT_EQ(lines.back()["tab"], "HOT");
            EXPECT_GT(lines.back()["frame"].get<int64_t>(), states.back()["frame"].get<int64_t>());
        }
    }
}

TEST_F(MenuRunTest, AVideoClosedEarlyStartsNothing) {
    fakes.adMediation->rewardedAvailable = true;
    fakes.adMediation->interstitialReady = true;
    fakes.adMediation->finish = {services::fake::FakeAdMediation::Finish::Kind::CloseEarly, 10};
    EXPECT_EQ(Run(FromMenu("mango-mambo", 1, true)), 1);
    EXPECT_NE(err.find("did not start"), std::string::npos) << err;
    EXPECT_TRUE(Events("state").empty());
    EXPECT_EQ(engine::PreferenceStore::GetInt("mango-mambo_1_star"), 0);
    EXPECT_GE(fakes.adMediation->Count("ShowRewardedVideo"), 1);
}

TEST_F(MenuRunTest, AWinsSuggestionIsTakenAndEachSongHasTheTimeLimitToItself) {
    HouseAds();
    // Two songs of over a minute each and then the menu, each part shorter than the limit but
    // all of it longer: only a song that runs past the limit by itself fails the run.
    app::PlayOptions o = FromMenu("tamberlo", 1, false);
    o.takeSuggestion = true;
    o.songLimitSeconds = 100;
    o.maxFrames = static_cast<int64_t>(o.songLimitSeconds * o.fps) + 30;
    ASSERT_EQ(Run(o), 0) << err;
    const std::vector<json> results = Events("result");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["song"], "tamberlo");
    EXPECT_EQ(results[1]["song"], "pixel-heart") << "the song after it in the catalogue";
    for (const json& r : results)
        EXPECT_EQ(r["state"], "WIN");
    EXPECT_GE(engine::PreferenceStore::GetInt("pixel-heart_1_star"), 2);
    EXPECT_EQ(engine::PreferenceStore::GetString("justPlayed"), "pixel-heart");
    EXPECT_EQ(lines.back()["event"], "menu");

    // Quitting at the result waits for the suggested song's.
    o.maxFrames = 0;
    o.quitAfterResult = true;
    ASSERT_EQ(Run(o), 0) << err;
    ASSERT_EQ(Events("result").size(), 2u);
    EXPECT_EQ(lines.back()["event"], "result");

    app::PlayOptions shortLimit = FromMenu("tamberlo", 1, true);
    shortLimit.songLimitSeconds = 30;
    EXPECT_EQ(Run(shortLimit), 1);
    EXPECT_NE(err.find("within 30 s of game time"), std::string::npos) << err;
    EXPECT_TRUE(Events("result").empty());
}

TEST_F(MenuRunTest, ALossIsRetriedThroughItsPanelThenTheMenuComesBack) {
    HouseAds();
    app::PlayOptions o = FromMenu("slapjack", 1, false);
    o.autoplay = false;
    o.touchesFile = File("nobody.touches", "# nobody plays\n");
    o.retries = 1;
    ASSERT_EQ(Run(o), 0) << err;
    const std::vector<json> results = Events("result");
    ASSERT_EQ(results.size(), 2u);
    for (const json& r : results) {
        EXPECT_EQ(r["state"], "FAIL");
        EXPECT_EQ(r["song"], "slapjack");
    }
    // Played again from its start, after the first loss's panel.
    std::vector<int64_t> playing;
    for (const json& s : Events("state")) {
        if (s["state"] != "PLAYING")
            continue;
        playing.push_back(s["frame"].get<int64_t>());
        // Each attempt's own: its clock in the pre-roll, its counters at zero, not the lost
        // attempt's.
        EXPECT_LT(s["songTime"].get<double>(), 0) << s;
        EXPECT_EQ(s["loss"], 0) << s;
        EXPECT_EQ(s["correct"], 0) << s;
        EXPECT_EQ(s["score"], 0) << s;
    }
    ASSERT_EQ(playing.size(), 2u);
    EXPECT_EQ(lines.back()["event"], "menu");
    EXPECT_FALSE(engine::PreferenceStore::HasKey("slapjack_1_star"));
}

TEST_F(MenuRunTest, AVideoClosedEarlyOnPurposeLeavesTheSongLocked) {
    HouseAds();
    app::PlayOptions o = FromMenu("mango-mambo", 1, true);
    o.autoplay = false;
    o.closeAdEarly = true;
    ASSERT_EQ(Run(o), 0) << err;
    EXPECT_TRUE(Events("state").empty());
    const std::vector<json> menus = Events("menu");
    ASSERT_GE(menus.size(), 3u) << "the tab, then the menu again after the video";
    EXPECT_EQ(menus.back()["tab"], "POP");
    bool locked = false;
    for (const json& c : menus.back()["cells"])
        locked = locked || (c["song"] == "mango-mambo" && c["unlocked"] == false);
    EXPECT_TRUE(locked) << menus.back();
    EXPECT_FALSE(engine::PreferenceStore::HasKey("mango-mambo_1_unlock"));

    // An unlocked song has no video to close: the run says so rather than play it.
    app::PlayOptions unlocked = FromMenu("tamberlo", 1, true);
    unlocked.autoplay = false;
    unlocked.closeAdEarly = true;
    EXPECT_EQ(Run(unlocked), 1);
    EXPECT_NE(err.find("--close-ad-early: the song tamberlo at 1 is unlocked"), std::string::npos)
        << err;
    EXPECT_TRUE(Events("state").empty());
}

TEST_F(MenuRunTest, ASongTheMenuDoesNotListIsRefusedNamingTheArguments) {
    EXPECT_EQ(Run(FromMenu("tamberlo", 0, true)), 2);
    EXPECT_NE(err.find("--song tamberlo --diff 0"), std::string::npos) << err;
    EXPECT_TRUE(Events("state").empty());
}

// Five songs of the soak from the menu: its plan wins the first pick, loses the second, wins
// the third, and loses the fourth and wins its retry from the loss panel; then what the process
// holds is reported and the level records accounted for.
TEST_F(MenuRunTest, ASoakPlaysItsPlanFromTheMenuAndReportsTheProcess) {
    HouseAds();
    app::PlayOptions o = FromMenu("", 1, false);
    o.menuFlow = false;
    o.autoplay = false;
    o.maxFrames = 0;
    o.soak = 5;
    ASSERT_EQ(Run(o), 0) << err;
    const std::vector<json> results = Events("result");
    ASSERT_EQ(results.size(), 5u);
    const char* expected[] = {"WIN", "FAIL", "WIN", "FAIL", "WIN"};
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i]["state"], expected[i]) << i;
    // The retry plays the lost song again; the picks before it are different songs.
    EXPECT_EQ(results[4]["song"], results[3]["song"]);
    EXPECT_EQ(results[4]["diff"], results[3]["diff"]);
    EXPECT_NE(results[1]["song"], results[0]["song"]);
    EXPECT_EQ(results[1]["loss"].get<int>() > 0, true);

    const std::vector<json> reports = Events("soak");
    ASSERT_EQ(reports.size(), 1u) << "fewer than ten songs: one report, at the end";
    const json& r = reports[0];
    EXPECT_EQ(r["songs"], 5);
    EXPECT_GT(r["residentKiB"].get<int64_t>(), 0);
    EXPECT_GT(r["objects"].get<int64_t>(), 0);
    EXPECT_GE(r["components"].get<int64_t>(), r["objects"].get<int64_t>());
    EXPECT_GE(r["openFiles"].get<int64_t>(), 1);
    EXPECT_EQ(r["online"], false) << "no telemetry was started";

    ASSERT_EQ(lines.back()["event"], "soak-end");
    const json& end = lines.back();
    EXPECT_EQ(end["songs"], 5);
    EXPECT_EQ(end["picks"], 4);
    EXPECT_EQ(end["wins"], 3);
    EXPECT_EQ(end["losses"], 2);
    EXPECT_EQ(end["retries"], 1);
    // Offline from start to end: every attempt's record was dropped, none sent.
    EXPECT_EQ(end["levelRecords"]["dropped"], 5);
    EXPECT_EQ(end["levelRecords"]["emitted"], 0);
}

}  // namespace
