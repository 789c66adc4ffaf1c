// Saving the preference store when the app goes to the background.
#include "app/SaveOnPause.h"

#include "platform/prefs.h"

namespace app {

engine::Engine::HookId InstallSaveOnPause(engine::Engine& engine) {
    return engine.AddPauseHook([](bool paused) {
        if (paused)
            engine::PreferenceStore::Save();
    });
}

}  // namespace app
