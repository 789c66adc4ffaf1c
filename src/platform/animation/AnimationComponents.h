// The animation components as content names them: registered for scene and prefab files and the
// cloner.
#pragma once

namespace engine {

// Registers Animator. Any program that creates one has it registered before main; a program that
// only names it in content calls this at start-up. Calling it again changes nothing.
void RegisterAnimationComponents();

}  // namespace engine
