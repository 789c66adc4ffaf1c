// The app's per-user data folder: the log file, the preference store and the telemetry cache live
// here. GAME_DATA_DIR overrides it (tests point it at a temporary folder).
#pragma once

#include <filesystem>

namespace engine {

// The data folder, created on first use.
const std::filesystem::path& DataPath();
// Replaces the data folder (a setting or a test); created on first use.
void SetDataPath(const std::filesystem::path& path);

}  // namespace engine
