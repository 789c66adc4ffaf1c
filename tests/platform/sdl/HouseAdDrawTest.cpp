// The desktop's house ads drawn offscreen over a game screen: the backdrop covers and dims the
// game, the panel and the close button have the pack's colours and rounded look, the close button
// sits in the panel's header beside its text and shows only once the ad can be closed, and the
// banner sits at the bottom. The pictures go to the build folder (screenshots/) for people to
// look at.
#include "platform/sdl/SdlFixture.h"
#include "platform/services/Services.h"
#include "platform/services/desktop/DesktopAdMediation.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

using namespace engine;
using engine::testing::Near;
using engine::testing::SdlFixture;

namespace {

namespace fs = std::filesystem;
const fs::path kShots = GAME_SCREENSHOT_DIR;

constexpr Color kGame{1, 0, 0};
constexpr Color kGreen{0.133f, 0.769f, 0.353f};  // the pack's play button

class HouseAdDrawTest : public SdlFixture {
  protected:
    void SetUp() override {
        SdlFixture::SetUp();
        fs::create_directories(kShots);
        services::mainThread().Clear();
        services::AttachTo(engine);
        ads = std::make_shared<services::desktop::DesktopAdMediation>(
            services::desktop::HouseAdOptions{services::desktop::HouseAdFill::Always, 0});
        services::ServiceSet set = services::Installed();
        set.adMediation = ads;
        previous = services::Install(set);
        ads->Init("b41f7c09");
        // The game: a red screen.
        GameObject* canvas = engine.CreateObject("game");
        canvas->AddComponent<Canvas>();
        GameObject* screen = engine.CreateObject("screen", canvas->transform());
        screen->AddComponent<RectTransform>()->StretchToParent();
        screen->AddComponent<Image>()->color = kGame;
    }
    void TearDown() override {
        services::mainThread().Clear();
        services::Install(std::move(previous));
        SdlFixture::TearDown();
    }
    const FrameCapture& Seconds(double s) {
        for (int i = 1; i < static_cast<int>(s * 60); ++i)
            app->RunFrame(1.0 / 60.0);
        return Frame();
    }
    // The window pixel at the centre of an element (design and window are the same size).
    static Color CentreOf(const FrameCapture& shot, GameObject* element) {
        Vector2 c = element->GetComponent<RectTransform>()->screenRect().center();
        return shot.At(static_cast<int>(c.x), shot.height - 1 - static_cast<int>(c.y));
    }

    // The ad's objects are the only ones of these names.
    Rect RectOf(std::string_view name) {
        GameObject* o = engine.Find(name);
        EXPECT_NE(o, nullptr) << name;
        return o ? o->GetComponent<RectTransform>()->screenRect() : Rect{};
    }
    // The close button sits inside the panel, in its header band beside the sponsor line and
    // the title, not over them, and has the pack's rounded corners, not square ones.
    void ExpectCloseInItsPlace(const FrameCapture& shot) {
        const Rect panel = RectOf("Panel"), close = RectOf("Close");
        EXPECT_GE(close.x, panel.x + 20);
        EXPECT_LE(close.xMax(), panel.xMax() - 20);
        EXPECT_LE(close.yMax(), panel.yMax() - 20);
        for (const char* text : {"Sponsor", "Title"}) {
            const Rect r = RectOf(text);
            EXPECT_EQ(Rect::Intersect(close, r).width, 0) << text;
        }
        const Color corner = shot.At(static_cast<int>(close.x) + 2,
                                     shot.height - 1 - static_cast<int>(close.yMax()) + 2);
        EXPECT_FALSE(Near(corner, kGreen, 0.2f)) << "a rounded corner shows the panel";
        const Color face = shot.At(static_cast<int>(close.x) + 30,
                                   shot.height - 1 - static_cast<int>(close.yMax()) + 14);
        EXPECT_TRUE(Near(face, kGreen, 0.2f)) << "the button's face, by its corner";
    }

    std::shared_ptr<services::desktop::DesktopAdMediation> ads;
    services::ServiceSet previous;
};

TEST_F(HouseAdDrawTest, TheAdsCoverTheGameInThePacksLook) {
    ads->LoadInterstitial();
    Seconds(0.1);
    ASSERT_TRUE(ads->IsInterstitialReady());
    EXPECT_TRUE(Near(Frame().At(20, 20), kGame)) << "the game before the ad";

    ads->ShowInterstitial();
    const FrameCapture& waiting = Seconds(0.5);
    waiting.WritePng(kShots / "house-ad-interstitial.png");
    Color corner = waiting.At(20, 20);
    EXPECT_LT(corner.r, 0.4f) << "the backdrop dims the game";
    Color panel = waiting.At(640, 600);
    EXPECT_LT(panel.r, 0.3f);
    EXPECT_GT(panel.b, panel.g) << "the pack's dark violet panel";
    auto* view = ads->openAd();
    ASSERT_NE(view, nullptr);
    GameObject* close = view->closeButton()->gameObject();
    EXPECT_FALSE(close->activeInHierarchy());

    const FrameCapture& closable = Seconds(1.8);
    closable.WritePng(kShots / "house-ad-interstitial-closable.png");
    EXPECT_TRUE(Near(CentreOf(closable, close), kGreen, 0.12f)) << "the close button shows";
    ExpectCloseInItsPlace(closable);
    view->RequestClose();
    Seconds(0.1);
    EXPECT_TRUE(Near(Frame().At(20, 20), kGame)) << "the game again";

    Seconds(0.1);
    ASSERT_TRUE(ads->IsRewardedVideoAvailable());
    ads->ShowRewardedVideo();
    const FrameCapture& video = Seconds(2.5);
    video.WritePng(kShots / "house-ad-rewarded-video.png");
    EXPECT_TRUE(Near(CentreOf(video, ads->openAd()->closeButton()->gameObject()), kGreen, 0.12f))
        << "a video can be closed early";
    ExpectCloseInItsPlace(video);
    Seconds(3);
    Frame().WritePng(kShots / "house-ad-rewarded-video-earned.png");
    ads->openAd()->RequestClose();
    Seconds(0.1);

    ads->LoadBanner(services::BannerSize::Banner, services::BannerPosition::Bottom);
    const FrameCapture& banner = Seconds(0.2);
    banner.WritePng(kShots / "house-ad-banner.png");
    Color strip = banner.At(640, banner.height - 20);
    EXPECT_LT(strip.r, 0.5f) << "the strip at the bottom";
    EXPECT_TRUE(Near(banner.At(640, 360), kGame)) << "the game above it";
}

}  // namespace
