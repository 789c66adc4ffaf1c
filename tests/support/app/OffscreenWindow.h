// The hidden window the scene tests draw in: a fresh engine, an SDL window of the screen's shape
// that the picture fills (with a phone's safe-area insets), and the virtual audio device.
#pragma once

#include "platform/audio.h"
#include "platform/sdl/SdlApp.h"

#include <gtest/gtest.h>

#include <memory>

namespace app::testing {

struct OffscreenWindow {
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::SdlApp> window;
    std::unique_ptr<engine::AudioSystem> audio;
};

// Replaces the three with new ones. Only captured frames are drawn: the software renderer's
// frames are the slow part. Call it inside ASSERT_NO_FATAL_FAILURE: a window that cannot open
// fails the test.
inline void OpenOffscreenWindow(std::unique_ptr<engine::Engine>& engine,
                                std::unique_ptr<engine::SdlApp>& window,
                                std::unique_ptr<engine::AudioSystem>& audio, int width, int height,
                                const engine::Screen::Insets& safe) {
    engine = std::make_unique<engine::Engine>();
    engine::SdlAppOptions o;
    o.hidden = true;
    o.vsync = false;
    o.windowWidth = width;
    o.windowHeight = height;
    o.fillWindow = true;
    o.safeArea = safe;
    window = std::make_unique<engine::SdlApp>(*engine, o);
    ASSERT_TRUE(window->ok()) << window->error();
    window->SetDrawing(false);
    audio = engine::AudioSystem::CreateVirtual();
    audio->AttachTo(*engine);
}

// Audio first, then the window, then the engine they were made for.
inline void CloseOffscreenWindow(std::unique_ptr<engine::Engine>& engine,
                                 std::unique_ptr<engine::SdlApp>& window,
                                 std::unique_ptr<engine::AudioSystem>& audio) {
    if (audio)
        audio->Detach();
    window.reset();
    engine.reset();
    audio.reset();
}

}  // namespace app::testing
