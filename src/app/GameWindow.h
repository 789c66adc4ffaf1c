// The one place the game's window is chosen: the desktop's SDL window, or the page's canvas in
// the browser build, and how a host hands a game object to it.
#pragma once

#include "platform/engine/HostedGame.h"

#if defined(__EMSCRIPTEN__)
#include "platform/web/WebApp.h"
#include "platform/web/WebAssets.h"
#else
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlAssets.h"
#endif

namespace app {

// Whether the game may end its window: the desktop's closes, while the page stays open whatever
// the game does. A game in the page opened on a song therefore has the real menu to go back to,
// where the desktop's ends at its menu button.
#if defined(__EMSCRIPTEN__)
inline constexpr bool kWindowCanEndTheGame = false;
#else
inline constexpr bool kWindowCanEndTheGame = true;
#endif

#if defined(__EMSCRIPTEN__)
using GameWindow = engine::WebApp;
using GameWindowOptions = engine::WebAppOptions;
// Decodes pictures the way the window draws them (headless runs too).
using GameAssets = engine::WebAssets;
#else
using GameWindow = engine::SdlApp;
using GameWindowOptions = engine::SdlAppOptions;
using GameAssets = engine::SdlAssets;
#endif

// Steps `game` in its window until the game is over: the display (or the limiter) paces the
// desktop's frames; the page's animation frame paces the browser's, whose tab hidden and shown
// pause and resume the game, and which shuts the game down itself when it is over (this call
// never comes back there: the page runs on).
inline void HostInWindow(engine::HostedGame& game, GameWindow& window) {
#if defined(__EMSCRIPTEN__)
    window.Host(game);
#else
    window.Run([&game](double realDelta) { return game.Frame(realDelta); });
#endif
}

// Steps `game` in its hidden window as fast as the machine runs fixed frames (an offscreen
// picture): a loop on the desktop; in the browser the page's animation frame runs as many as fit
// in each, since a loop there would hold the page (and the files it fetches) still.
inline void HostOffscreen(engine::HostedGame& game, GameWindow& window) {
#if defined(__EMSCRIPTEN__)
    window.Host(game);
#else
    (void)window;
    while (game.Frame(1.0 / 60.0)) {
    }
#endif
}

}  // namespace app
