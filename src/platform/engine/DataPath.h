// The app's per-user data folder: the log file, the preference store, the settings file and the
// telemetry cache live here. The dataDir setting (--data-dir, GAME_DATA_DIR) chooses it; tests
// point it at a folder of their own.
#pragma once

#include <filesystem>

namespace engine {

// The data folder, created on first use: the dataDir setting, else $XDG_DATA_HOME/rhythm-game,
// else ~/.local/share/rhythm-game.
const std::filesystem::path& DataPath();
// Replaces the data folder (a test), created at once; an empty path goes back to the setting.
void SetDataPath(const std::filesystem::path& path);

}  // namespace engine
