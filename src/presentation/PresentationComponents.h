// The presentation components as content names them: registered for scene and prefab files and
// the cloner.
#pragma once

namespace presentation {

// Registers every component of this folder. A program that links any of them has them
// registered before main; one that only names them in content calls this at start-up. Calling
// it again changes nothing.
void RegisterPresentationComponents();

}  // namespace presentation
