// The ad manager against the scripted ad network: its start-up, the removed-interstitial flag,
// interstitials and rewarded videos with their callbacks, records and attribution events, the
// fallback from a video to an interstitial, the offerwall, and networks that misbehave.
#include "AdsTestSupport.h"
#include "ads/MediationInfo.h"
#include "platform/prefs.h"
#include "platform/settings.h"

#include <cstdlib>

namespace ads_test {
namespace {

using ads::AdMediationManager;
using ads::ShowAdsResult;
using Event = FakeAdMediation::Event;

class AdMediationManagerTest : public AdsTest {};

// Each case is a whole new start of the game, so the result depends only on the platform, the
// environment and the stored code set up for it. With no code stored the parameter is the text -1;
// with 57 stored it is 57. The key B41F7C09 has upper-case letters and is refused, so the start
// uses the build's own b41f7c09.
TEST_F(AdMediationManagerTest, StartsTheServiceWithTheBuildsKeyAndTheOfferwallParameters) {
    struct Case {
        const char* name;
        services::RuntimePlatform platform;
        const char* androidKeyFromEnvironment;  // null: not set
        int storedCode;                         // -1: none stored
        const char* initCall;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"fresh install", services::RuntimePlatform::Android, nullptr, -1, "Init b41f7c09", "-1"},
        {"desktop, code known", services::RuntimePlatform::LinuxDesktop, nullptr, 57,
         "Init b41f7c09", "57"},
        {"iOS takes its own key", services::RuntimePlatform::IPhone, nullptr, -1,
         "Init 3d92e6a1", "-1"},
        {"the environment overrides the key", services::RuntimePlatform::Android, "0a1b2c3d", -1,
         "Init 0a1b2c3d", "-1"},
        {"a key of the wrong form is refused", services::RuntimePlatform::Android, "B41F7C09", -1,
         "Init b41f7c09", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old game ends and its event lists are replaced before the new one starts; otherwise
        // handlers from the previous case would still be registered when this case's manager adds
        // its own.
        QuitGame();
        Ads().events = services::AdMediationEvents{};
        telemetry_test::RestartApp();
        engine::PreferenceStore::DeleteAll();
        if (c.storedCode != -1)
            telemetry::AccountManager::Instance().Code(c.storedCode);
        // The instance that stored the code is dropped, so the 57 expected below has to be read
        // back from what was stored, not from a live object.
        telemetry::AccountManager::Destroy();
        if (c.androidKeyFromEnvironment)
            setenv("GAME_AD_MEDIATION_KEY_ANDROID", c.androidKeyFromEnvironment, 1);
        // A variable set in the environment is picked up at a reload, so this has to follow setenv
        // and come before the manager starts.
        engine::Settings::Shared().Reload();
        fakes_.device->runtime = c.platform;
        Ads().calls.clear();
        StartGame();
        Manager();
        unsetenv("GAME_AD_MEDIATION_KEY_ANDROID");
        // A second reload after unsetenv keeps the override out of the following cases and tests.
        engine::Settings::Shared().Reload();

        EXPECT_EQ(Ads().calls,
                  (std::vector<std::string>{c.initCall, "ValidateIntegration", "LoadInterstitial",
                                            "SetOfferwallCustomParams",
                                            "SetClientSideCallbacks false"}));
        const std::map<std::string, std::string> params = {{"code", c.code}, {"gameId", "-1"}};
        EXPECT_EQ(Ads().offerwallParams, params);
        EXPECT_EQ(Manager().offerWallCustomParams(), params);
    }
}

// The flag is on for the stored integer 1 alone. 0, 2 and the text 1 all leave interstitials in
// place, so a caller that writes the key in some other form switches nothing off.
TEST_F(AdMediationManagerTest, TheRemovedInterstitialFlagCountsOnlyAsTheInteger1) {
    struct Case {
        const char* name;
        std::function<void()> store;
        bool removed;
    };
    const char* key = AdMediationManager::KeyRemovedInterstitialAds;
    const std::vector<Case> cases = {
        {"absent", [] {}, false},
        {"0", [key] { engine::PreferenceStore::SetInt(key, 0); }, false},
        {"1", [key] { engine::PreferenceStore::SetInt(key, 1); }, true},
        {"2", [key] { engine::PreferenceStore::SetInt(key, 2); }, false},
        {"the text 1", [key] { engine::PreferenceStore::SetString(key, "1"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuitGame();
        Ads().events = services::AdMediationEvents{};
        engine::PreferenceStore::DeleteAll();
        c.store();
        Ads().calls.clear();
        Ads().interstitialReady = true;
        StartGame();
        AdMediationManager& m = Manager();
        EXPECT_EQ(m.IsRemovedInterstitialAds(), c.removed);
        EXPECT_EQ(Ads().Count("LoadInterstitial"), c.removed ? 0 : 1) << "preloaded unless removed";
        // These lists hold the subscribed handlers, so their size shows that with the flag set the
        // manager does not even listen for an opened interstitial.
        EXPECT_EQ(Ads().events.interstitialOpened.size(), c.removed ? 0u : 1u);

        std::vector<ShowAdsResult> results;
        int closes = 0;
        m.ShowInterstitialAd([&] { ++closes; }, [&](ShowAdsResult r) { results.push_back(r); },
                             "win", 3);
        EXPECT_EQ(results, (std::vector<ShowAdsResult>{c.removed ? ShowAdsResult::RemovedInterstitial
                                                                 : ShowAdsResult::Success}));
        EXPECT_EQ(Ads().Count("ShowInterstitial"), c.removed ? 0 : 1);
        Frames(1);
        Ads().Close();
        Frames(1);
        EXPECT_EQ(closes, c.removed ? 0 : 1);
    }
    // The manager's own switch writes the same key.
    Manager().SetRemoveInterstitialAds(1);
    EXPECT_EQ(engine::PreferenceStore::GetInt(key), 1);
    EXPECT_TRUE(Manager().IsRemovedInterstitialAds());
}

// The two callbacks run at different times: the result arrives within the show call, the close
// callback only after the network's close has been handled in a frame. The ad record is built for
// the show and the outcome record for the close, and a shared sessionId ties them together.
TEST_F(AdMediationManagerTest, AnInterstitialIsReportedWhenShownAndWhenClosed) {
    AdMediationManager& m = Manager();
    engine::LogCapture log;
    int closes = 0;
    std::vector<ShowAdsResult> results;
    m.ShowInterstitialAd([&] { ++closes; }, [&](ShowAdsResult r) { results.push_back(r); }, "win", 4);
    EXPECT_EQ(results, (std::vector<ShowAdsResult>{ShowAdsResult::Success}));
    Frames(1);
    // The flag follows the network's opened event, not the show request, which is why a frame runs
    // before it is read.
    EXPECT_TRUE(m.isShowingAds());
    EXPECT_EQ(AttributionNames(), (std::vector<std::string>{"af_ad_opened_fullscreen"}));
    // Forgets the preload made at the start, so that the LoadInterstitial counted below is the one
    // that follows the close.
    Ads().calls.clear();
    Ads().Close();
    Frames(1);
    EXPECT_FALSE(m.isShowingAds());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Ads().Count("LoadInterstitial"), 1) << "the next one is asked for at once";
    EXPECT_EQ(AttributionNames(),
              (std::vector<std::string>{"af_ad_opened_fullscreen", "af_ad_complete_fullscreen"}));
    for (const auto& e : fakes_.attribution->events)
        EXPECT_EQ(e.values, (std::map<std::string, std::string>{{"af_type", "FULLSCREEN"}}));

    auto shown = Built(log, "CSAdLog");
    auto outcome = Built(log, "CSUpdateAdLog");
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(shown[0]["type"], "Interstitial");
    EXPECT_EQ(shown[0]["adWhere"], "win");
    EXPECT_EQ(shown[0]["level"], 4);
    // No plug-in on a desktop or in a test: the network cannot be told.
    EXPECT_EQ(shown[0]["adId"], "unknown");
    EXPECT_EQ(shown[0]["adSource"], "unknown");
    EXPECT_EQ(shown[0]["adName"], "unknown");
    EXPECT_EQ(outcome[0]["status"], "Success");
    EXPECT_EQ(outcome[0]["sessionId"], shown[0]["sessionId"]);
}

TEST_F(AdMediationManagerTest, TheAdRecordNamesTheServingNetworkWhenThePluginKnowsIt) {
    // The plug-in answers in one string: entries are split by $$$, their fields by ~~~. Of the
    // two, the records must name the second, NetB, whose third field is 1 and whose last field
    // carries the placementId that becomes adId.
    fakes_.javaBridge->statics[ads::MediationInfo::kPluginClass]["GetAdsInformation"] =
        R"(1~~~NetA~~~0~~~{}$$$2~~~NetB~~~1~~~{"placementId":"pB"})";
    AdMediationManager& m = Manager();
    engine::LogCapture log;
    m.ShowInterstitialAd(nullptr, nullptr, "", 0);
    Frames(1);
    // The interstitial has to be closed first: a request made while an ad shows builds no record,
    // and shown would then hold one entry instead of two.
    Ads().Close();
    Frames(1);
    m.ShowRewardedAds(nullptr, nullptr, "menu", 9, true);
    auto shown = Built(log, "CSAdLog");
    ASSERT_EQ(shown.size(), 2u);
    // An interstitial's source is the network's name, a video's its configuration.
    EXPECT_EQ(shown[0]["adId"], "pB");
    EXPECT_EQ(shown[0]["adSource"], "NetB");
    EXPECT_EQ(shown[0]["adName"], "NetB");
    EXPECT_EQ(shown[1]["type"], "RewardedVideo");
    EXPECT_EQ(shown[1]["adId"], "pB");
    EXPECT_EQ(shown[1]["adSource"], R"({"placementId":"pB"})");
    EXPECT_EQ(shown[1]["adName"], "NetB");
    EXPECT_EQ(shown[1]["level"], 9);
}

TEST_F(AdMediationManagerTest, NoInterstitialReadyReportsNotAvailableAndAsksForOne) {
    Ads().interstitialReady = false;
    // Loads stay unanswered from before the manager's start, so neither its preload nor the one
    // made by the failed show can turn into a ready interstitial.
    Ads().load.SetDefault(Reply::Silence());
    AdMediationManager& m = Manager();
    Ads().calls.clear();
    engine::LogCapture log;
    int closes = 0;
    std::vector<ShowAdsResult> results;
    m.ShowInterstitialAd([&] { ++closes; }, [&](ShowAdsResult r) { results.push_back(r); }, "", 0);
    EXPECT_EQ(results, (std::vector<ShowAdsResult>{ShowAdsResult::AdsNotAvailable}));
    // Readiness is asked first and the load follows the refusal. ShowInterstitial is missing from
    // the list: the network is not asked to show what it does not have.
    EXPECT_EQ(Ads().calls, (std::vector<std::string>{"IsInterstitialReady", "LoadInterstitial"}));
    // The game passes no result callback: it learns nothing, and nothing breaks.
    m.ShowInterstitialAd([&] { ++closes; }, nullptr, "", 0);
    Frames(3);
    // Neither request runs its close callback, so a caller that must go on when no ad is there has
    // to use the result callback.
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(Built(log, "CSAdLog").empty());
    EXPECT_TRUE(fakes_.attribution->events.empty());
}

// The rewarded event by itself grants nothing; it marks the video as earned, and the close then
// runs the callback and settles the outcome. Rewarded then closed gives one reward and Success.
// Closed then rewarded gives none and Fail, since the outcome was settled at the close. A second
// rewarded event before the close adds no second reward.
TEST_F(AdMediationManagerTest, ARewardedVideoGrantsItsRewardOnlyWhenWatchedToItsEnd) {
    struct Case {
        const char* name;
        std::vector<Event> after;  // events after the opened one, one frame apart
        int rewards;
        const char* status;
        std::vector<std::string> attribution;
    };
    const std::vector<Case> cases = {
        {"watched to its end", {Event::RewardedVideoRewarded, Event::RewardedVideoClosed}, 1,
         "Success", {"af_ad_opened_video", "af_ad_complete_video"}},
        {"closed before its reward", {Event::RewardedVideoClosed}, 0, "Fail",
         {"af_ad_opened_video"}},
        {"the reward comes only after the close",
         {Event::RewardedVideoClosed, Event::RewardedVideoRewarded}, 0, "Fail",
         {"af_ad_opened_video"}},
        {"the reward reported twice", {Event::RewardedVideoRewarded, Event::RewardedVideoRewarded,
                                       Event::RewardedVideoClosed},
         1, "Success", {"af_ad_opened_video", "af_ad_complete_video"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The game is not restarted between these cases, so the attribution events of the previous
        // one have to be cleared by hand.
        fakes_.attribution->events.clear();
        AdMediationManager& m = Manager();
        engine::LogCapture log;
        int rewards = 0;
        std::vector<ShowAdsResult> results;
        m.ShowRewardedAds([&] { ++rewards; }, [&](ShowAdsResult r) { results.push_back(r); },
                          "menu", 12, true);
        // Success here means that the video was put up, not that it was watched: the cases that
        // end without a reward report it too.
        EXPECT_EQ(results, (std::vector<ShowAdsResult>{ShowAdsResult::Success}));
        Frames(1);
        EXPECT_TRUE(m.isShowingAds());
        for (Event e : c.after) {
            Ads().Raise(e);
            Frames(1);
        }
        // A later video closing does not run this one's reward again.
        Ads().Raise(Event::RewardedVideoOpened);
        Ads().Raise(Event::RewardedVideoClosed, 1);
        Frames(3);
        EXPECT_FALSE(m.isShowingAds());
        EXPECT_EQ(rewards, c.rewards);
        std::vector<std::string> names = AttributionNames();
        // The extra video above may add names of its own, so the list is cut to the expected
        // length. The size is checked first because resize would pad a list that is too short with
        // empty strings.
        ASSERT_GE(names.size(), c.attribution.size());
        names.resize(c.attribution.size());
        EXPECT_EQ(names, c.attribution);
        auto shown = Built(log, "CSAdLog");
        auto outcomes = Built(log, "CSUpdateAdLog");
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_GE(outcomes.size(), 1u);
        EXPECT_EQ(shown[0]["type"], "RewardedVideo");
        EXPECT_EQ(shown[0]["adWhere"], "menu");
        EXPECT_EQ(shown[0]["level"], 12);
        EXPECT_EQ(outcomes[0]["status"], c.status);
        EXPECT_EQ(outcomes[0]["sessionId"], shown[0]["sessionId"]);
    }
}

// With no video to show and true as the last argument, the request turns into an interstitial, and
// the reward callback takes the place of its close callback. The reward then needs no rewarded
// event: the close alone grants it. The ad is recorded as what was shown, an Interstitial, but
// keeps the level of the request, 5.
TEST_F(AdMediationManagerTest, WithoutAVideoTheFallbackInterstitialsCloseRunsTheReward) {
    Ads().rewardedAvailable = false;
    AdMediationManager& m = Manager();
    engine::LogCapture log;
    int rewards = 0;
    std::vector<ShowAdsResult> results;
    m.ShowRewardedAds([&] { ++rewards; }, [&](ShowAdsResult r) { results.push_back(r); }, "menu",
                      5, true);
    EXPECT_TRUE(log.Contains("[AD_MEDIATION] Reward not available, show Interstitial instead"));
    EXPECT_EQ(results, (std::vector<ShowAdsResult>{ShowAdsResult::Success}));
    EXPECT_EQ(Ads().Count("ShowInterstitial"), 1);
    Frames(1);
    Ads().Close();
    Ads().Close(1);  // a network that reports the close twice
    Frames(3);
    // The second close finds nothing left to run, so two closes still give one reward.
    EXPECT_EQ(rewards, 1);
    auto shown = Built(log, "CSAdLog");
    auto outcomes = Built(log, "CSUpdateAdLog");
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(shown[0]["type"], "Interstitial");
    EXPECT_EQ(shown[0]["level"], 5);
    EXPECT_EQ(outcomes[0]["status"], "Success");

    // Neither kind to show: not available, and no reward.
    Ads().interstitialReady = false;
    results.clear();
    m.ShowRewardedAds([&] { ++rewards; }, [&](ShowAdsResult r) { results.push_back(r); }, "menu",
                      5, true);
    m.ShowRewardedAds([&] { ++rewards; }, [&](ShowAdsResult r) { results.push_back(r); }, "menu",
                      5, false);
    Frames(2);
    EXPECT_EQ(results, (std::vector<ShowAdsResult>{ShowAdsResult::AdsNotAvailable,
                                                   ShowAdsResult::AdsNotAvailable}));
    EXPECT_EQ(rewards, 1);
}

// There is one stored callback, not a queue: the second request replaces it, and the one close
// that follows runs "second" and not "first". A caller that asks again while an ad is up therefore
// loses its earlier callback, and gets no result for the new request either.
TEST_F(AdMediationManagerTest, WhileAnAdShowsNewRequestsArePassedOnButNotReported) {
    AdMediationManager& m = Manager();
    engine::LogCapture log;
    std::vector<std::string> ran;
    m.ShowInterstitialAd([&] { ran.push_back("first"); }, nullptr, "a", 1);
    Frames(1);
    ASSERT_TRUE(m.isShowingAds());
    Ads().interstitialReady = true;
    std::vector<ShowAdsResult> results;
    m.ShowInterstitialAd([&] { ran.push_back("second"); },
                         [&](ShowAdsResult r) { results.push_back(r); }, "b", 2);
    EXPECT_EQ(Ads().Count("ShowInterstitial"), 2) << "passed on to the network";
    EXPECT_TRUE(results.empty()) << "no success reported";
    EXPECT_EQ(Built(log, "CSAdLog").size(), 1u) << "no second record";
    Ads().Close();
    Frames(1);
    // The stored callback was replaced by the later request's.
    EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
}

// A close counts only for an ad that was reported open. A video that is rewarded and closed
// without opening gives no callback and no record. Doubled opens and closes give one of each, and
// a RewardedVideoClosed in the middle of an interstitial does not lead to a second callback or
// record.
TEST_F(AdMediationManagerTest, AMisbehavingNetworkLeavesTheGamePlayable) {
    struct Case {
        const char* name;
        bool video;
        std::function<void(FakeAdMediation&)> script;  // runs after the show request
        std::vector<Event> events;                      // then, one frame apart
        int rewards;                                    // callbacks run
        size_t outcomes;                                // CSUpdateAdLog records
    };
    const std::vector<Case> cases = {
        {"never opens", true, [](auto&) {}, {}, 0, 0},
        {"opens twice and closes twice", true, [](auto&) {},
         {Event::RewardedVideoOpened, Event::RewardedVideoRewarded, Event::RewardedVideoClosed,
          Event::RewardedVideoClosed},
         1, 1},
        {"closes a video that never opened", true, [](auto&) {},
         {Event::RewardedVideoRewarded, Event::RewardedVideoClosed}, 0, 0},
        {"closes an interstitial that never opened", false, [](auto&) {},
         {Event::InterstitialClosed, Event::InterstitialClosed}, 0, 0},
        {"closes the other kind", false, [](auto&) {},
         {Event::InterstitialOpened, Event::RewardedVideoClosed, Event::InterstitialClosed}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuitGame();
        Ads().events = services::AdMediationEvents{};
        StartGame();
        // The fake now stays silent after a show request, so the events of the case are the only
        // ones the manager hears.
        Ads().show.SetDefault(Reply::Silence());
        Ads().interstitialReady = Ads().rewardedAvailable = true;
        AdMediationManager& m = Manager();
        engine::LogCapture log;
        int rewards = 0;
        if (c.video)
            m.ShowRewardedAds([&] { ++rewards; }, nullptr, "menu", 1, true);
        else
            m.ShowInterstitialAd([&] { ++rewards; }, nullptr, "", 0);
        c.script(Ads());
        Frames(2);
        for (Event e : c.events) {
            Ads().Raise(e);
            Frames(1);
        }
        Frames(2);
        EXPECT_FALSE(m.isShowingAds()) << "the showing flag does not stick";
        EXPECT_EQ(rewards, c.rewards);
        EXPECT_EQ(Built(log, "CSUpdateAdLog").size(), c.outcomes);
        // The next ad still shows and reports.
        Ads().show.SetDefault(Reply::Now());
        Ads().interstitialReady = true;
        std::vector<ShowAdsResult> results;
        m.ShowInterstitialAd(nullptr, [&](ShowAdsResult r) { results.push_back(r); }, "", 0);
        EXPECT_EQ(results, (std::vector<ShowAdsResult>{ShowAdsResult::Success}));
        Frames(1);
        Ads().Close();
        Frames(1);
        EXPECT_FALSE(m.isShowingAds());
    }
}

// An ad without a close would leave the game believing for good that an ad is up, so after
// kShowingLimitSeconds the manager gives it up. The reward had already been earned here, yet
// giving up pays nothing and records Fail, since only a close grants it.
TEST_F(AdMediationManagerTest, AnAdThatNeverReportsItsCloseIsTakenAsClosedWithoutReward) {
    AdMediationManager& m = Manager();
    engine::LogCapture log;
    int rewards = 0;
    m.ShowRewardedAds([&] { ++rewards; }, nullptr, "menu", 2, true);
    Frames(1);
    Ads().Reward();
    Frames(1);
    ASSERT_TRUE(m.isShowingAds());
    // Frames of a third of a second: the limit is counted in running frames.
    runner_->SetFrameTime(1.0 / 3.0);
    // At three frames a second the limit is three times its seconds in frames. Stopping 12 frames
    // short leaves 4 seconds to go, and the 13 frames that follow end one frame past the limit.
    Frames(static_cast<int>(AdMediationManager::kShowingLimitSeconds * 3) - 12);
    EXPECT_TRUE(m.isShowingAds()) << "a long video is left alone";
    Frames(13);
    EXPECT_FALSE(m.isShowingAds());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "never reported its close"));
    auto outcomes = Built(log, "CSUpdateAdLog");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0]["status"], "Fail");
    // Its close arriving after all grants nothing.
    Ads().Close();
    Frames(2);
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(Built(log, "CSUpdateAdLog").size(), 1u);
}

// Availability follows the network's events: it is false at the start, turns true with
// OfferwallAvailable and false again with OfferwallUnavailable. Requests made while it is false
// are refused without reaching the network.
TEST_F(AdMediationManagerTest, TheOfferwallShowsOnlyWhenTheNetworkOffersIt) {
    AdMediationManager& m = Manager();
    engine::LogCapture log;
    std::vector<ShowAdsResult> results;
    auto result = [&](ShowAdsResult r) { results.push_back(r); };
    m.ShowOfferWall(result);
    EXPECT_TRUE(log.Contains("[AD_MEDIATION] Offerwall not available"));
    m.ShowOfferWall(nullptr);
    Ads().Raise(Event::OfferwallAvailable);
    Frames(1);
    EXPECT_TRUE(m.offerWallAvailable());
    m.ShowOfferWall(result);
    EXPECT_EQ(Ads().Count("ShowOfferwall"), 1);
    // Two results for three requests, as the one with a null callback reports to nobody.
    EXPECT_EQ(results, (std::vector<ShowAdsResult>{ShowAdsResult::OfferWallNotAvailable,
                                                   ShowAdsResult::Success}));
    Ads().failure = "offerwall placement is capped";
    Ads().Raise(Event::OfferwallShowFailed);
    Ads().Raise(Event::OfferwallUnavailable);
    Frames(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[AD_MEDIATION] offerwall placement is capped"));
    EXPECT_FALSE(m.offerWallAvailable());
}

// A second instance that started as well would initialise the network again and add its own
// handlers, so each event would be handled twice. One Init and one handler in the list show that
// the copy did neither.
TEST_F(AdMediationManagerTest, OneInstanceStartsTheServiceAndHearsThePause) {
    AdMediationManager* first = &Manager();
    // Scene content may hold another copy: it goes, and starts nothing.
    engine_->CreateObject("copy")->AddComponent<AdMediationManager>();
    Frames(2);
    EXPECT_EQ(&Manager(), first);
    EXPECT_EQ(Ads().Count("Init b41f7c09"), 1);
    EXPECT_EQ(Ads().events.rewardedVideoClosed.size(), 1u);
    engine_->SetApplicationPaused(true);
    engine_->SetApplicationPaused(false);
    EXPECT_EQ(Ads().Count("Pause true"), 1);
    EXPECT_EQ(Ads().Count("Pause false"), 1);
}

}  // namespace
}  // namespace ads_test
