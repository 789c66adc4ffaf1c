// The app's per-user data folder: the log file, the preference store, the settings file and the
// telemetry cache live here. The dataDir setting (--data-dir, GAME_DATA_DIR) chooses it; tests
// point it at a folder of their own.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

// The data folder, created owner-only (0700) on first use: the dataDir setting, else
// $XDG_DATA_HOME/rhythm-game, else ~/.local/share/rhythm-game, with the home folder from $HOME or
// else the user's entry in the system's user list. Never a shared folder such as /tmp: with no
// home to be found the path is empty and DataPathProblem says so.
const std::filesystem::path& DataPath();
// Why the data folder cannot be used (none found, not a folder, cannot be made, searched or
// written), as one line naming it; empty when it can. The game checks this before it starts.
std::string DataPathProblem();
// Makes this process the one game that uses the data folder, until it exits: a lock on
// "game.lock" in it (released by the system however the process ends). False with one line in
// `error` when another game holds it, or the lock file cannot be used (a link, not a file).
bool ClaimDataPath(std::string& error);
// Replaces the data folder (a test), created at once; an empty path goes back to the setting.
void SetDataPath(const std::filesystem::path& path);

}  // namespace engine
