// The desktop's house ads: loading with the fill and delay settings, the interstitial that can
// be closed after 2 s, the rewarded video's countdown and early close, the game held and quiet
// under an open ad, the banner strip, and what a scene load or the pause key does meanwhile.
#include "platform/audio.h"
#include "platform/engine/Engine.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/render/Screen.h"
#include "platform/services/Services.h"
#include "platform/services/desktop/DesktopAdMediation.h"
#include "platform/services/desktop/HouseAdViews.h"
#include "platform/ui.h"
#include "platform/ui/ModalLayer.h"
#include "platform/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using services::desktop::DesktopAdMediation;
using services::desktop::HouseAdFill;
using services::desktop::HouseAdOptions;
using services::desktop::HouseAdView;
using services::desktop::HouseBannerView;

// Runs the real house-ad service on a headless engine with virtual audio and two small scenes.
// Use() installs a service and writes its callbacks to events_ as text, so a test can compare the
// order of everything that was reported. Loads, callbacks and countdowns move on while frames run;
// Show and RequestClose take effect at once, and their events follow in a later frame.
class HouseAds : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_.MakeCurrent();
        // The queue is shared by the whole process. Calls left over from another test would
        // otherwise run in this engine's first frame.
        services::mainThread().Clear();
        services::AttachTo(engine_);
        engine::UiSystem::Install(engine_);
        audio_ = engine::AudioSystem::CreateVirtual();
        audio_->AttachTo(engine_);
        engine_.RegisterScene("Menu", [](engine::Engine& e) { e.CreateObject("menu"); });
        engine_.RegisterScene("GamePlay", [](engine::Engine& e) { e.CreateObject("play"); });
        engine_.LoadSceneImmediately("Menu");
        Use({HouseAdFill::Always, 0});
    }
    void TearDown() override {
        audio_->Detach();
        // Waiting calls may still lead to this fixture's callbacks, so they are dropped before the
        // members go away. The services that were installed before the test are put back last.
        services::mainThread().Clear();
        services::Install(std::move(previous_));
    }

    // A fresh house-ad service with these options, started and listened to.
    void Use(HouseAdOptions options) {
        ads_ = std::make_shared<DesktopAdMediation>(options);
        // Starts from a copy of what is installed, so the ad service is the one member that
        // changes.
        services::ServiceSet set = services::Installed();
        set.adMediation = ads_;
        services::ServiceSet old = services::Install(set);
        // Tests call Use() several times, and SetUp has already called it once. Saving just the
        // first replaced set keeps the one from before the test; a later save would keep this
        // fixture's own service instead.
        if (!replaced_) {
            previous_ = std::move(old);
            replaced_ = true;
        }
        // Each new service starts with an empty record, so a loop over cases can compare events_
        // with its own list alone.
        events_.clear();
        auto& ev = ads_->events;
        ev.interstitialOpened.Add([this] { events_.push_back("interstitial opened"); });
        ev.interstitialClosed.Add([this] { events_.push_back("interstitial closed"); });
        ev.rewardedVideoOpened.Add([this] { events_.push_back("video opened"); });
        ev.rewardedVideoClosed.Add([this] { events_.push_back("video closed"); });
        ev.rewardedVideoRewarded.Add(
            [this](const services::AdPlacement&) { events_.push_back("video rewarded"); });
        ev.offerwallShowFailed.Add(
            [this](const services::AdError& e) { events_.push_back("offerwall: " + e.description); });
        // Init comes after the listeners are added, so that nothing it sets going can be missed.
        ads_->Init("b41f7c09");
    }

    void Frames(int n) { runner_.RunFrames(n); }
    // Turns seconds into whole frames at 60 a second. Adding 0.5 before the cut rounds to the
    // nearest frame, so a product a hair below a whole number does not lose one: 1.1 s gives 66
    // frames and 2.1 s gives 126.
    void Seconds(double s) { runner_.RunFrames(static_cast<int64_t>(s * 60 + 0.5)); }

    // A press and release on the element's centre, as a finger or the mouse does it.
    void Click(engine::GameObject* element) {
        auto* rt = element->GetComponent<engine::RectTransform>();
        ASSERT_NE(rt, nullptr);
        // An element made or shown since the last frame may have no current rectangle yet, so the
        // layout runs before its centre is read.
        engine::UiSystem::Layout(engine_);
        engine::Vector2 at = rt->screenRect().center();
        // Press and release go into two successive frames, and the two frames run below play both.
        int64_t f = runner_.nextFrame();
        runner_.SchedulePointer(f, {1, engine::PointerPhase::Down, at, {}});
        runner_.SchedulePointer(f + 1, {1, engine::PointerPhase::Up, at, {}});
        Frames(2);
    }

    HouseAdView* OpenAd() { return ads_->openAd(); }

    engine::Engine engine_;
    engine::HeadlessRunner runner_{engine_, 1.0 / 60.0};
    std::unique_ptr<engine::AudioSystem> audio_;
    std::shared_ptr<DesktopAdMediation> ads_;
    std::vector<std::string> events_;
    services::ServiceSet previous_;
    // Tells whether previous_ has been filled. The set itself cannot tell, because a set with
    // nothing in it is a valid one to put back.
    bool replaced_ = false;
};

TEST_F(HouseAds, AnInterstitialHoldsTheGameUntilClosedAfterTwoSeconds) {
    ads_->LoadInterstitial();
    Frames(2);
    ASSERT_TRUE(ads_->IsInterstitialReady());
    // A pause action of the game, as the play screen has one.
    int gamePauses = 0;
    engine_.CreateObject("pause")->AddComponent<engine::PauseAction>()->onPause.AddListener(
        [&] { ++gamePauses; });

    ads_->ShowInterstitial();
    ASSERT_NE(OpenAd(), nullptr);
    EXPECT_FALSE(ads_->IsInterstitialReady()) << "a shown interstitial is used up";
    Frames(1);
    EXPECT_EQ(events_, (std::vector<std::string>{"interstitial opened"}));
    EXPECT_TRUE(engine_.gameHeld());
    EXPECT_TRUE(audio_->applicationPaused()) << "the audio is quiet under the ad";
    // Exact comparison of the clock is fine below: while the game is held nothing is added to it,
    // so no rounding can creep in.
    const double heldAt = engine_.time().time;
    Seconds(1);
    EXPECT_EQ(engine_.time().time, heldAt) << "game time stands still";
    EXPECT_FALSE(OpenAd()->closable());
    EXPECT_FALSE(OpenAd()->closeButton()->gameObject()->activeSelf());
    // Escape goes to the ad, which cannot be closed yet, and not to the game.
    engine::PauseAction::Trigger(engine_);
    Frames(1);
    EXPECT_NE(OpenAd(), nullptr);
    EXPECT_EQ(gamePauses, 0);

    // Since the ad opened, 1 + 60 + 1 frames have run, a little over 1 s. These 66 bring it to 128
    // frames, about 2.13 s, just past the 2 s limit.
    Seconds(1.1);
    ASSERT_TRUE(OpenAd()->closable());
    Click(OpenAd()->closeButton()->gameObject());
    EXPECT_EQ(OpenAd(), nullptr);
    EXPECT_EQ(events_, (std::vector<std::string>{"interstitial opened", "interstitial closed"}));
    EXPECT_FALSE(engine_.gameHeld());
    // The hold on the game ends with the close itself. The audio and the clock are looked at after
    // one more frame.
    Frames(1);
    EXPECT_FALSE(audio_->applicationPaused());
    EXPECT_GT(engine_.time().time, heldAt);
    engine::PauseAction::Trigger(engine_);
    EXPECT_EQ(gamePauses, 1) << "the pause key is the game's again";
    EXPECT_EQ(engine::ModalLayer::Top(engine_), nullptr);
}

TEST_F(HouseAds, ARewardedVideoRewardsAtItsEndAndAnEarlyCloseEndsItWithout) {
    struct Case {
        const char* name;
        double closeAfter;  // seconds of watching
        bool byEscape;
        bool appPausedMeanwhile;
        std::vector<std::string> events;
    };
    // The first and the last case both wait 5.2 s, which is 312 frames. The last spends them with
    // the app paused, so its countdown does not reach the end and the click counts as an early
    // close.
    const std::vector<Case> cases = {
        {"watched to its end", 5.2, false, false,
         {"video opened", "video rewarded", "video closed"}},
        {"closed early", 2, false, false, {"video opened", "video closed"}},
        {"closed early with Escape", 1, true, false, {"video opened", "video closed"}},
        {"the app in the background stops the video", 5.2, false, true,
         {"video opened", "video closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use({HouseAdFill::Always, 0});
        // No load is requested here: the service fetches rewarded videos on its own, and does so
        // again after each one closes.
        Frames(2);
        ASSERT_TRUE(ads_->IsRewardedVideoAvailable()) << "kept loaded by the service itself";
        ads_->ShowRewardedVideo();
        ASSERT_NE(OpenAd(), nullptr);
        EXPECT_TRUE(OpenAd()->closable()) << "a video can always be closed";
        if (c.appPausedMeanwhile)
            ads_->OnApplicationPause(true);
        Seconds(c.closeAfter);
        if (c.appPausedMeanwhile)
            ads_->OnApplicationPause(false);
        // Escape needs a frame of its own here, while Click already runs two.
        if (c.byEscape) {
            engine::PauseAction::Trigger(engine_);
            Frames(1);
        } else {
            Click(OpenAd()->closeButton()->gameObject());
        }
        EXPECT_EQ(OpenAd(), nullptr);
        EXPECT_EQ(events_, c.events);
        EXPECT_FALSE(engine_.gameHeld());
        Frames(2);
        EXPECT_TRUE(ads_->IsRewardedVideoAvailable()) << "the next video is loaded";
    }
}

TEST_F(HouseAds, AnAdClosesOnceAndTheNextCanOpenAtOnce) {
    // Loaded ahead of time, so that an interstitial is ready to open below without any frame in
    // between.
    ads_->LoadInterstitial();
    Frames(2);
    // Someone else holds the game too: the ad's close lets go of its own hold only.
    engine_.HoldGame();
    ads_->ShowRewardedVideo();
    HouseAdView* video = OpenAd();
    ASSERT_NE(video, nullptr);
    video->RequestClose();
    // Holds are counted: the test has one and the ad adds a second. The first close gives the ad's
    // back. If this second close gave back another, the test's own hold would be gone and the
    // check for a held game would fail.
    video->RequestClose();
    engine::PauseAction::Trigger(engine_);
    EXPECT_EQ(OpenAd(), nullptr) << "closed, though its object goes at the end of the frame";
    EXPECT_TRUE(engine_.gameHeld());
    engine_.ReleaseGame();
    EXPECT_FALSE(engine_.gameHeld());
    // The next ad may open in the same frame.
    ads_->ShowInterstitial();
    EXPECT_NE(OpenAd(), nullptr);
    // The events of all three steps arrive in this one frame, in the order they happened, with a
    // single close for the video.
    Frames(1);
    EXPECT_EQ(events_, (std::vector<std::string>{"video opened", "video closed",
                                                 "interstitial opened"}));
}

TEST_F(HouseAds, FillAndDelayDecideWhetherAndWhenAnAdIsReady) {
    struct Case {
        HouseAdFill fill;
        std::vector<bool> ready;  // after each of four requests
    };
    const std::vector<Case> cases = {
        {HouseAdFill::Always, {true, true, true, true}},
        {HouseAdFill::Never, {false, false, false, false}},
        {HouseAdFill::Alternate, {true, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fill));
        Use({c.fill, 0});
        std::vector<bool> ready;
        for (int i = 0; i < 4; ++i) {
            ads_->LoadInterstitial();
            Frames(2);
            ready.push_back(ads_->IsInterstitialReady());
            if (ads_->IsInterstitialReady()) {
                ads_->ShowInterstitial();
                // An interstitial cannot be closed in its first 2 s, so the wait comes before the
                // request. An ad still open would block the next round.
                Seconds(2.1);
                ASSERT_NE(OpenAd(), nullptr);
                OpenAd()->RequestClose();
                Frames(1);
            }
        }
        EXPECT_EQ(ready, c.ready);
    }

    // With a delay of 1 s, 30 frames are too few, and the 36 after them make 66, or 1.1 s. The
    // video that the service loads by itself obeys the same delay.
    Use({HouseAdFill::Always, 1.0});
    ads_->LoadInterstitial();
    ads_->LoadInterstitial();  // one load on its way is enough
    Seconds(0.5);
    EXPECT_FALSE(ads_->IsInterstitialReady());
    EXPECT_FALSE(ads_->IsRewardedVideoAvailable());
    Seconds(0.6);
    EXPECT_TRUE(ads_->IsInterstitialReady());
    EXPECT_TRUE(ads_->IsRewardedVideoAvailable());
}

TEST_F(HouseAds, NothingOpensWithoutAReadyAdOrOverAnOpenOne) {
    // With no fill both Show calls do nothing at all: no view, no event, and above all no hold,
    // which nobody would release.
    Use({HouseAdFill::Never, 0});
    Frames(2);
    ads_->ShowInterstitial();
    ads_->ShowRewardedVideo();
    Frames(2);
    EXPECT_EQ(OpenAd(), nullptr);
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(engine_.gameHeld());

    Use({HouseAdFill::Always, 0});
    ads_->LoadInterstitial();
    Frames(2);
    ads_->ShowRewardedVideo();
    HouseAdView* video = OpenAd();
    // Refused because the video is open. The loaded interstitial must survive this, or a show at
    // the wrong moment would waste it.
    ads_->ShowInterstitial();
    EXPECT_EQ(OpenAd(), video);
    EXPECT_TRUE(ads_->IsInterstitialReady()) << "the refused show used nothing up";
    ads_->ShowOfferwall();
    Frames(1);
    EXPECT_EQ(events_, (std::vector<std::string>{"video opened", "offerwall: House ads have no offerwall"}));
}

TEST_F(HouseAds, AnOpenAdStaysOverASceneLoadAndTheNewSceneWaits) {
    ads_->LoadInterstitial();
    Frames(2);
    ads_->ShowInterstitial();
    // A menu starting an unlocked song right after asking for an ad.
    engine_.LoadScene("GamePlay");
    Frames(2);
    EXPECT_EQ(engine_.activeSceneName(), "GamePlay");
    ASSERT_NE(OpenAd(), nullptr);
    EXPECT_TRUE(engine_.gameHeld());
    const double heldAt = engine_.time().time;
    // Long enough for the ad to become closable. The clock must not move in the new scene either,
    // so the song does not start under the ad.
    Seconds(2.1);
    EXPECT_EQ(engine_.time().time, heldAt);
    OpenAd()->RequestClose();
    Frames(1);
    EXPECT_FALSE(engine_.gameHeld());
}

TEST_F(HouseAds, TheBannerIsOneStripAtTheBottomThatTakesNoTouches) {
    Use({HouseAdFill::Always, 0.5});
    ads_->LoadBanner(services::BannerSize::Banner, services::BannerPosition::Bottom);
    Seconds(0.3);
    EXPECT_EQ(HouseBannerView::Shown(engine_), nullptr) << "still loading";
    // 18 frames were too few for the delay of 0.5 s; with these it is 36, or 0.6 s.
    Seconds(0.3);
    HouseBannerView* banner = HouseBannerView::Shown(engine_);
    ASSERT_NE(banner, nullptr);
    engine::UiSystem::Layout(engine_);
    const engine::Rect& strip = banner->strip()->screenRect();
    // 320 × 50 points on a screen 360 points tall.
    const float unit = static_cast<float>(engine::Screen::height()) / 360.0f;
    // The y axis grows upward, so 0 is the bottom edge. On a screen 720 pixels tall a point is 2
    // pixels, and the strip is 640 by 100.
    EXPECT_FLOAT_EQ(strip.y, 0);
    EXPECT_FLOAT_EQ(strip.width, 320 * unit);
    EXPECT_FLOAT_EQ(strip.height, 50 * unit);
    // The ray passes through the strip, so buttons of the game underneath can still be pressed.
    EXPECT_EQ(engine::UiSystem::Raycast(engine_, strip.center()), nullptr);
    EXPECT_FALSE(engine_.gameHeld());

    // Every scene asks again: the one strip stays, moved where asked.
    engine_.LoadScene("GamePlay");
    Frames(1);
    ads_->LoadBanner(services::BannerSize::Smart, services::BannerPosition::Top);
    Frames(1);
    // Counted before banner is used again: the old pointer is good only because the strip outlived
    // the scene and was moved, not replaced.
    EXPECT_EQ(engine_.FindObjectsOfType<HouseBannerView>().size(), 1u);
    engine::UiSystem::Layout(engine_);
    EXPECT_FLOAT_EQ(banner->strip()->screenRect().width, static_cast<float>(engine::Screen::width()));
    EXPECT_FLOAT_EQ(banner->strip()->screenRect().y + banner->strip()->screenRect().height,
                    static_cast<float>(engine::Screen::height()));
}

TEST_F(HouseAds, AnAdGoneWithItsEngineLetsGoOfTheGame) {
    auto other = std::make_unique<engine::Engine>();
    other->MakeCurrent();
    services::AttachTo(*other);
    engine::HeadlessRunner runner(*other, 1.0 / 60.0);
    ads_->LoadInterstitial();
    runner.RunFrames(2);
    ads_->ShowInterstitial();
    ASSERT_NE(OpenAd(), nullptr);
    EXPECT_TRUE(other->gameHeld());
    // Destroying the engine takes the ad's view with it while the ad is still open. The service
    // has to treat that as a close, or it would believe an ad is open for good and refuse the
    // next.
    other.reset();
    engine_.MakeCurrent();
    EXPECT_EQ(OpenAd(), nullptr);
    // The close is reported through the shared queue, so frames of the remaining engine deliver
    // it.
    Frames(2);
    EXPECT_EQ(events_, (std::vector<std::string>{"interstitial opened", "interstitial closed"}))
        << "whoever waits for the close hears of it";
    ads_->LoadInterstitial();
    Frames(2);
    ads_->ShowInterstitial();
    EXPECT_NE(OpenAd(), nullptr) << "the next ad opens";
}

}  // namespace
