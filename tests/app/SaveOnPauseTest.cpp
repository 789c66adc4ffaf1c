// The app's pause hook: the preference store is saved when the app goes to the background, by
// the hook the game installs and not by the engine on its own.
#include "app/SaveOnPause.h"
#include "platform/data_path.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "support/DataFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace engine;
namespace fs = std::filesystem;

namespace {

class SaveOnPauseTest : public testing_support::DataFolderTest {
  protected:
    SaveOnPauseTest() : DataFolderTest("save-on-pause") {}

    // What a game ended in the background and started again would read.
    static int StoredStars() {
        PreferenceStore::Reload();
        return PreferenceStore::GetInt("tamberlo_1_star", -1);
    }

    Engine engine;
};

TEST_F(SaveOnPauseTest, GoingToTheBackgroundSavesWhatWasWritten) {
    app::InstallSaveOnPause(engine);
    PreferenceStore::SetInt("tamberlo_1_star", 2);
    engine.SetApplicationPaused(true);
    EXPECT_EQ(StoredStars(), 2);

    // Coming back saves nothing; the next trip to the background does.
    PreferenceStore::SetInt("tamberlo_1_star", 3);
    engine.SetApplicationPaused(false);
    EXPECT_EQ(StoredStars(), 2);
    PreferenceStore::SetInt("tamberlo_1_star", 3);
    engine.SetApplicationPaused(true);
    EXPECT_EQ(StoredStars(), 3);
}

TEST_F(SaveOnPauseTest, TheEngineAloneLeavesTheStoreToTheApp) {
    PreferenceStore::SetInt("tamberlo_1_star", 2);
    engine.SetApplicationPaused(true);
    EXPECT_EQ(StoredStars(), -1);

    Engine::HookId hook = app::InstallSaveOnPause(engine);
    engine.RemovePauseHook(hook);
    PreferenceStore::SetInt("tamberlo_1_star", 2);
    engine.SetApplicationPaused(true);
    EXPECT_EQ(StoredStars(), -1);
}

}  // namespace
