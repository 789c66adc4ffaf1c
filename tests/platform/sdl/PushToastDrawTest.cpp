// The desktop's push toast as drawn: a dark panel with the message's title at the top of the
// window, above the game, gone again after its few seconds.
#include "platform/render.h"
#include "platform/sdl/SdlFixture.h"
#include "platform/services/desktop/PushToast.h"

#include <gtest/gtest.h>

using namespace engine;
using engine::testing::Near;
using engine::testing::SdlFixture;

namespace {

constexpr Color kRed{1, 0, 0};

class PushToastDrawTest : public SdlFixture {
  protected:
    void SetUp() override {
        SdlFixture::SetUp();
        auto* cam = engine.CreateObject("cam")->AddComponent<Camera>();
        cam->orthographicSize = 3.6f;
        cam->backgroundColor = kRed;
    }
};

TEST_F(PushToastDrawTest, AMessageShowsAtTheTopAboveTheGameAndGoes) {
    ASSERT_TRUE(Near(Frame().At(640, 60), kRed));
    services::desktop::ShowPushToast(
        engine, {"m1", services::PushNotification{"New songs", "Three new songs", "MENU"}, {}});
    const FrameCapture& shot = Frame();
    // The panel spans window rows 16 to 126 and columns 350 to 930.
    Color panel = shot.At(920, 120);
    EXPECT_LT(panel.r, 0.4f) << "a dark panel over the game";
    EXPECT_TRUE(Near(shot.At(640, 200), kRed)) << "the rest of the game shows";
    EXPECT_TRUE(Near(shot.At(200, 60), kRed));
    int light = 0;
    for (int y = 20; y < 70; ++y) {
        for (int x = 360; x < 700; ++x) {
            Color c = shot.At(x, y);
            light += c.g > 0.6f && c.b > 0.6f ? 1 : 0;
        }
    }
    EXPECT_GT(light, 50) << "the title's glyphs";

    app->RunFrame(services::desktop::PushToast::kShownSeconds + 0.5);
    EXPECT_TRUE(Near(Frame().At(920, 120), kRed)) << "hidden again";
}

}  // namespace
