// The play components as content names them: registered for scene and prefab files and the
// cloner.
#pragma once

namespace play {

// Registers every component of this folder and of presentation. A program that only names them
// in content (an app loading the play scene file) calls this at start-up; calling it again
// changes nothing.
void RegisterPlayComponents();

}  // namespace play
