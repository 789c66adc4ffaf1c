// The demo play screen the windowed game shows until the real screens exist: arrows falling onto
// four lane targets, a dancer, a title and status label, a scrolling song list and four lane
// buttons that light up and burst sparks while touch, mouse or keys (D F J K, arrows) hold them.
// The scene is content (scenes/demo.scene.json); its own components are registered here.
#pragma once

#include <string>

namespace engine {
class Engine;
}

namespace demo {

// The content path of the demo scene file, without the pack folder.
inline constexpr const char* kDemoSceneFile = "scenes/demo.scene.json";

// Registers the scene as "Demo": each load builds the scene file from the content pack.
void RegisterDemoScene(engine::Engine& engine);
// Whether the last load of the demo scene built its file (false: missing or bad, and logged).
bool DemoSceneLoaded();
// Why it did not: one line naming the file and the problem (empty after a good load).
const std::string& DemoSceneError();

}  // namespace demo
