// One game per data folder: the claim a game takes on its data folder at start and holds until it
// ends, so a second game on the same folder cannot write over the first's progress.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

// The lock file in the data folder; it holds the process id of the game that owns the folder.
inline constexpr const char* kDataFolderLockFile = "game.lock";

// Claims `folder` for this process until it ends: on the desktop an advisory lock (flock) on the
// folder's lock file, which the system drops when the process ends however it ends, so a killed
// game never leaves the folder claimed. A browser build gives its own form of the claim. Empty
// when the claim is held; otherwise one line naming the folder and, when known, the process that
// holds it. A second claim on the folder this process holds already succeeds at once; a claim on
// another folder takes the place of the first.
std::string ClaimDataFolder(const std::filesystem::path& folder);

}  // namespace engine
