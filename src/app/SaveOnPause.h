// The app's policy for the preference store: saved whenever the app goes to the background.
#pragma once

#include "platform/scene.h"

namespace app {

// A phone may end a backgrounded app without warning, so whatever was written to the preference
// store but not yet saved is saved as the app leaves the foreground. Returns the engine's id of
// the hook (for RemovePauseHook).
engine::Engine::HookId InstallSaveOnPause(engine::Engine& engine);

}  // namespace app
