// The play-flow hooks: the attempt timer on scaled game time, the level reports, the banner per
// scene, the interstitial preload, rewarded videos with the song's number, and a locked song
// started only by a house video watched to its end.
#include "AdsTestSupport.h"
#include "ads/AdsAndLogManager.h"
#include "platform/services/desktop/DesktopAdMediation.h"
#include "platform/time.h"

namespace ads_test {
namespace {

using ads::AdsAndLogManager;
using catalogue::MenuSong;

// The tests read back only songId, as the record's level; the difficulty is there to show that the
// report ignores it.
MenuSong Song(int songId, int diff = 2) {
    MenuSong s;
    s.songId = songId;
    s.song = "gridlock";
    s.diff = diff;
    return s;
}

// Two scenes are registered that each create an AdsAndLogManager, and GamePlay is loaded before
// every test, so the hooks exist when a test body starts.
class AdsAndLogManagerTest : public AdsTest {
  protected:
    void SetUp() override {
        AdsTest::SetUp();
        for (const char* scene : {"Menu", "GamePlay"})
            engine_->RegisterScene(scene, [](engine::Engine& e) {
                e.CreateObject("AdsAndLog")->AddComponent<AdsAndLogManager>();
            });
        ASSERT_TRUE(engine_->LoadSceneImmediately("GamePlay"));
    }
    // Looked up on each call, because a scene change or a further copy moves use to another
    // instance; a reference kept across that would point at the old hooks.
    AdsAndLogManager& Hooks() { return *AdsAndLogManager::use.get(); }
    // Runs frames of 0.1 s, so 3.5 s is 35 frames. Adding 0.5 rounds to the nearest frame, where
    // plain truncation could lose one when the product falls just below a whole number.
    void GameSeconds(double seconds) {
        runner_->SetFrameTime(0.1);
        runner_->RunFrames(static_cast<int64_t>(seconds * 10 + 0.5));
    }
};

// Each StartPlay sets the timer back to zero, and Fail or Pass reports the scaled seconds since
// then with the fraction cut off: 12.9 becomes 12. A pause of 10 s between 4 s and 2.5 s of play
// leaves 6.5, reported as 6. Time scale 0 and a held game are two separate ways to stop the clock,
// and frames run during either must add nothing.
TEST_F(AdsAndLogManagerTest, EachAttemptIsTimedOnScaledTimeAndReported) {
    struct Step {
        enum Kind { Start, Play, Pause, Hold, Fail, Pass } kind;
        double seconds = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<int, const char*>> reports;  // duration, status
    };
    const std::vector<Case> cases = {
        {"a song lost after 12.9 s", {{Step::Start}, {Step::Play, 12.9}, {Step::Fail}}, {{12, "fail"}}},
        {"a retry starts the timer again",
         {{Step::Start}, {Step::Play, 5}, {Step::Fail}, {Step::Start}, {Step::Play, 3.5}, {Step::Pass}},
         {{5, "fail"}, {3, "pass"}}},
        {"a pause does not count",
         {{Step::Start}, {Step::Play, 4}, {Step::Pause, 10}, {Step::Play, 2.5}, {Step::Fail}},
         {{6, "fail"}}},
        {"nor does an ad over the game",
         {{Step::Start}, {Step::Play, 1}, {Step::Hold, 30}, {Step::Play, 1}, {Step::Pass}},
         {{2, "pass"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        const MenuSong song = Song(11);
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case Step::Start: Hooks().StartPlay(); break;
                case Step::Play: GameSeconds(s.seconds); break;
                case Step::Pause:
                    engine::Time::SetTimeScale(0);
                    GameSeconds(s.seconds);
                    engine::Time::SetTimeScale(1);
                    break;
                case Step::Hold:
                    engine_->HoldGame();
                    GameSeconds(s.seconds);
                    engine_->ReleaseGame();
                    break;
                case Step::Fail: Hooks().Fail(song); break;
                case Step::Pass: Hooks().Pass(song); break;
            }
        }
        auto levels = Built(log, "CSLevelLog");
        ASSERT_EQ(levels.size(), c.reports.size());
        for (size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i]["duration"], c.reports[i].first);
            EXPECT_EQ(levels[i]["status"], c.reports[i].second);
            EXPECT_EQ(levels[i]["level"], 11);
            EXPECT_EQ(levels[i]["difficulty"], "normal") << "whatever the song's difficulty";
            EXPECT_EQ(levels[i]["where"], "");
        }
    }
}

TEST_F(AdsAndLogManagerTest, EverySceneAsksForABannerAndTheLatestHooksAreUsed) {
    // Held weakly: the play scene's instance is destroyed with its scene, and the allocator may
    // hand its address to the menu's, so identity is told by liveness, never by address alone.
    engine::Ref<AdsAndLogManager> play(AdsAndLogManager::use.get());
    ASSERT_TRUE(play);
    EXPECT_EQ(Ads().Count("LoadBanner 0 1"), 1) << "the standard size at the bottom";
    engine_->LoadScene("Menu");
    Frames(1);
    EXPECT_EQ(Ads().Count("LoadBanner 0 1"), 2);
    EXPECT_FALSE(play) << "the play scene's instance went with its scene";
    engine::Ref<AdsAndLogManager> menu(AdsAndLogManager::use.get());
    ASSERT_TRUE(menu) << "the menu's own instance is used";
    EXPECT_FALSE(menu->gameObject()->destroyScheduled());
    AdsAndLogManager* copy = engine_->CreateObject("copy")->AddComponent<AdsAndLogManager>();
    EXPECT_EQ(Ads().Count("LoadBanner 0 1"), 3);
    ASSERT_TRUE(menu) << "the menu's instance lives on beside the copy";
    EXPECT_NE(AdsAndLogManager::use.get(), menu.get()) << "each new instance is the one used";
    EXPECT_EQ(AdsAndLogManager::use.get(), copy);
}

TEST_F(AdsAndLogManagerTest, ASongStartPreloadsOnlyWhenNoInterstitialIsReady) {
    // Brings the manager up first, so that its own start-up preload falls before calls is cleared
    // and is not taken for one made by LoadAds.
    Manager();
    for (bool ready : {true, false}) {
        SCOPED_TRACE(ready);
        Ads().interstitialReady = ready;
        Ads().calls.clear();
        Hooks().LoadAds();
        EXPECT_EQ(Ads().Count("LoadInterstitial"), ready ? 0 : 1);
    }
    // The loss and the win ask for one with no where and level 0.
    engine::LogCapture log;
    Ads().interstitialReady = true;
    Hooks().ShowFullAds(Song(4));
    auto shown = Built(log, "CSAdLog");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["type"], "Interstitial");
    EXPECT_EQ(shown[0]["adWhere"], "");
    EXPECT_EQ(shown[0]["level"], 0);
}

TEST_F(AdsAndLogManagerTest, ALockedSongAsksForAVideoWithItsNumber) {
    engine::LogCapture log;
    int started = 0;
    Ads().finish = {FakeAdMediation::Finish::Kind::WatchToEnd, 1};
    Hooks().ShowRewardAds("menu", [&] { ++started; }, Song(9));
    Frames(5);
    EXPECT_EQ(started, 1);
    auto shown = Built(log, "CSAdLog");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["type"], "RewardedVideo");
    EXPECT_EQ(shown[0]["adWhere"], "menu");
    EXPECT_EQ(shown[0]["level"], 9);

    // No video and no interstitial: the song does not start.
    Ads().rewardedAvailable = false;
    Ads().interstitialReady = false;
    Hooks().ShowRewardAds("menu", [&] { ++started; }, Song(9));
    Frames(5);
    EXPECT_EQ(started, 1);
}

// The desktop's own ad service takes the place of the scripted network here. Both cases ask for
// the close themselves and differ only in the time watched: 5.5 s is 330 frames and starts the
// song, 3 s is 180 frames and does not.
TEST_F(AdsAndLogManagerTest, OnTheDesktopALockedSongStartsOnlyAfterTheWholeHouseVideo) {
    struct Case {
        const char* name;
        double watchSeconds;
        int started;
    };
    const std::vector<Case> cases = {
        {"watched to its end", 5.5, 1},
        {"closed early", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuitGame();
        auto house = std::make_shared<services::desktop::DesktopAdMediation>(
            services::desktop::HouseAdOptions{services::desktop::HouseAdFill::Always, 0});
        // The other services are kept and only the ad service is exchanged. This has to happen
        // between QuitGame and StartGame, so that the new manager starts on the house ads.
        services::ServiceSet set = services::Installed();
        set.adMediation = house;
        services::Install(set);
        StartGame();
        // The scenes registered in SetUp belonged to the game that was quit, so the new one needs
        // its own.
        engine_->RegisterScene("Menu", [](engine::Engine& e) {
            e.CreateObject("AdsAndLog")->AddComponent<AdsAndLogManager>();
        });
        ASSERT_TRUE(engine_->LoadSceneImmediately("Menu"));
        Manager();
        Frames(2);
        ASSERT_TRUE(house->IsRewardedVideoAvailable());
        int started = 0;
        Hooks().ShowRewardAds("menu", [&] { ++started; }, Song(6));
        ASSERT_NE(house->openAd(), nullptr);
        runner_->SetFrameTime(1.0 / 60.0);
        Frames(static_cast<int>(c.watchSeconds * 60));
        house->openAd()->RequestClose();
        Frames(2);
        EXPECT_EQ(started, c.started);
        EXPECT_FALSE(Manager().isShowingAds());
        // A game still held after the ad would stay frozen, so the hold must be gone in both
        // cases.
        EXPECT_FALSE(engine_->gameHeld());
    }
}

}  // namespace
}  // namespace ads_test
