// The demo scene the windowed game shows until the real screens exist: a stage with sprites in
// several sorting orders, a title label, a scrolling song list and four lane buttons that light
// up and burst sparks while touch, mouse or keys (D F J K, arrows) hold them.
#pragma once

namespace engine {
class Engine;
}

namespace demo {

// Registers the scene as "Demo"; pictures and the font come from the content pack.
void RegisterDemoScene(engine::Engine& engine);

}  // namespace demo
