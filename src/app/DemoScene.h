// The demo stage, which the game no longer opens and its tests build, in the window and headless
// alike: arrows falling onto four lane targets, a dancer, a title and status label, a scrolling
// song list, four lane buttons that light up and burst sparks while touch, mouse or keys (D F J
// K, arrows) hold them, and the tutorial song with its half-beat count. The scene is content
// (scenes/demo.scene.json); its own components live in this folder and register themselves.
#pragma once

#include "play/Screens.h"

#include <string>

namespace engine {
class Engine;
}

namespace app {

// The content path of the demo scene file, without the pack folder.
inline constexpr const char* kDemoSceneFile = play::SceneFile(play::Screen::Demo);
inline constexpr const char* kDemoScene = play::SceneName(play::Screen::Demo);

// Registers the demo screen (play::Screen::Demo): each load builds its scene file from the
// content pack.
void RegisterDemoScene(engine::Engine& engine);
// Whether the last load of the demo scene built its file (false: missing or bad, and logged).
bool DemoSceneLoaded(engine::Engine& engine);
// Why it did not: one line naming the file and the problem (empty after a good load).
const std::string& DemoSceneError(engine::Engine& engine);

}  // namespace app
