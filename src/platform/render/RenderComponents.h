// The drawing components as content names them: registered for scene and prefab files and the
// cloner.
#pragma once

namespace engine {

// Registers SpriteRenderer, SortingGroup, Camera and ParticleEffect. Any program that creates one
// of them has them registered before main; a program that only names them in content (an app
// loading scene files) calls this at start-up. Calling it again changes nothing.
void RegisterRenderComponents();

}  // namespace engine
