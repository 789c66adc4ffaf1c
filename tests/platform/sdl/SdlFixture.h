// An offscreen SDL app around a fresh engine, for tests that look at drawn pixels or feed SDL
// events.
#pragma once

#include "platform/engine/Engine.h"
#include "platform/engine/Resources.h"
#include "platform/sdl/SdlApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace engine::testing {

class SdlFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pixels need a framebuffer; the offscreen driver has one without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Resources::SetRoot(GAME_CONTENT_PACK_DIR);
        SdlAppOptions o;
        o.hidden = true;
        o.vsync = false;
        o.windowWidth = windowWidth;
        o.windowHeight = windowHeight;
        o.fillWindow = fillWindow;
        o.safeArea = safeArea;
        o.fallbackFontFiles = fallbackFonts;
        app = std::make_unique<SdlApp>(engine, o);
        ASSERT_TRUE(app->ok()) << app->error();
    }
    void TearDown() override {
        app.reset();
        Screen::SetSafeAreaInsets({});
        Screen::SetDesignSize(1280, 720);
    }

    // Runs one frame at 60 frames a second and returns what it drew.
    const FrameCapture& Frame() {
        app->RequestCapture();
        app->RunFrame(1.0 / 60.0);
        return app->capture();
    }

    int windowWidth = 1280;
    int windowHeight = 720;
    bool fillWindow = false;
    Screen::Insets safeArea;
    std::vector<std::string> fallbackFonts;
    Engine engine;
    std::unique_ptr<SdlApp> app;
};

// Colours match when each channel is within `tolerance` (filtering and blending round).
inline ::testing::AssertionResult Near(Color got, Color want, float tolerance = 0.05f) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}

}  // namespace engine::testing
