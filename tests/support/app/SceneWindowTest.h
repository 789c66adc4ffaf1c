// The fixture the scene tests share: the offscreen window at a screen's shape, frames at 30 a
// second, shots saved to the build folder, taps as a finger gives them, and what a player checks.
#pragma once

#include "support/app/OffscreenWindow.h"

#include "platform/audio.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/sdl/SdlApp.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace app::testing {

// A screen the scene tests draw at: its name in traces and picture names, its size in pixels and
// its safe-area insets in design pixels.
struct Shape {
    const char* name;
    int width, height;
    engine::Screen::Insets safe;
};

inline const Shape kDesktop{"1280x720", 1280, 720, {}};
// A phone held sideways: a cut-out on the left, rounded corners, a home bar below.
inline const Shape kPhone{"2400x1080", 2400, 1080, {48, 24, 0, 20}};
inline const Shape kTablet{"1024x768", 1024, 768, {}};
// The shapes a screen is checked at.
inline const Shape kEveryShape[] = {kDesktop, kPhone, kTablet};

// Scene tests derive from it and build their scene in the window OpenWindow makes. The content
// is the built pack; the shots go to GAME_SCREENSHOT_DIR.
class SceneWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
        std::filesystem::create_directories(kShots);
    }
    void TearDown() override {
        CloseWindow();
        engine::Screen::SetSafeAreaInsets({});
        engine::Screen::SetDesignSize(1280, 720);
        engine::Resources::SetRoot({});
    }

    // A fresh engine in a new window of the shape; call it inside ASSERT_NO_FATAL_FAILURE.
    void OpenWindow(const Shape& shape) {
        ASSERT_NO_FATAL_FAILURE(
            OpenOffscreenWindow(engine, window, audio, shape.width, shape.height, shape.safe));
    }
    void CloseWindow() { CloseOffscreenWindow(engine, window, audio); }

    void Frame() { window->RunFrame(1.0 / 30); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // A frame drawn but not saved: it lays the interface out where it is drawn.
    void Draw() {
        window->RequestCapture();
        Frame();
    }
    // A frame drawn and saved as <name>.png in the shots folder.
    const engine::FrameCapture& Shot(const std::string& name) {
        window->RequestCapture(kShots / (name + ".png"));
        Frame();
        return window->capture();
    }

    static engine::Rect RectOf(engine::GameObject* o) {
        return o->GetComponent<engine::RectTransform>()->screenRect();
    }

    // One pointer event as the window would deliver it, and its frame.
    void Pointer(engine::PointerPhase phase, engine::Vector2 at, int pointerId = 5) {
        engine::PointerEvent e;
        e.pointerId = pointerId;
        e.phase = phase;
        e.position = at;
        engine->input().Queue(e);
        Frame();
    }
    // A finger down and up at a point, a frame each.
    void TapAt(engine::Vector2 at, int pointerId = 5) {
        Pointer(engine::PointerPhase::Down, at, pointerId);
        Pointer(engine::PointerPhase::Up, at, pointerId);
    }
    // A finger down and up at the centre of an element, laid out as it is drawn.
    void Tap(engine::GameObject* o) {
        Draw();
        TapAt(RectOf(o).center());
    }

    static void ExpectInside(const engine::Rect& outer, const engine::Rect& r,
                             const std::string& what) {
        EXPECT_GE(r.x, outer.x - 0.5f) << what;
        EXPECT_GE(r.y, outer.y - 0.5f) << what;
        EXPECT_LE(r.xMax(), outer.xMax() + 0.5f) << what;
        EXPECT_LE(r.yMax(), outer.yMax() + 0.5f) << what;
    }
    static void ExpectInsideSafeArea(const engine::Rect& r, const std::string& what) {
        ExpectInside(engine::Screen::safeArea(), r, what);
    }
    // The picture reaches every edge: the corners and the middles of the edges show the scene,
    // not black bars.
    static void ExpectNoBars(const engine::FrameCapture& shot) {
        for (auto [x, y] : {std::pair{1, 1},
                            {shot.width - 2, 1},
                            {1, shot.height - 2},
                            {shot.width - 2, shot.height - 2},
                            {shot.width / 2, 1},
                            {1, shot.height / 2},
                            {shot.width - 2, shot.height / 2}}) {
            engine::Color c = shot.At(x, y);
            EXPECT_GT(c.r + c.g + c.b, 0.06f) << "black at " << x << "," << y;
        }
    }

    const std::filesystem::path kShots = std::filesystem::path(GAME_SCREENSHOT_DIR);
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::SdlApp> window;
    std::unique_ptr<engine::AudioSystem> audio;
};

}  // namespace app::testing
