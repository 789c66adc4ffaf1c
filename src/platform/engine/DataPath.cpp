// Finds and creates the per-user data folder.
#include "platform/engine/DataPath.h"

#include "platform/engine/DataFile.h"
#include "platform/engine/Settings.h"

#include <pwd.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <vector>
#include <mutex>
#include <string>

namespace engine {
namespace {

struct PathState {
    std::mutex mutex;
    std::filesystem::path chosen;   // SetDataPath's, which wins
    std::filesystem::path derived;  // from the dataDir setting or the desktop's conventions
    std::string derivedFrom;
    bool haveDerived = false;
    std::string problem;  // of making the folder last chosen or derived
};

PathState& State() {
    static PathState s;
    return s;
}

std::filesystem::path DefaultPath(const std::string& setting) {
    if (!setting.empty())
        return setting;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "rhythm-game";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "rhythm-game";
    // No HOME: the user's own home from the user list, never a folder every user shares.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir) / ".local" / "share" / "rhythm-game";
    return {};
}

std::string Make(const std::filesystem::path& path) {
    if (path.empty())
        return "no data folder: neither HOME nor XDG_DATA_HOME is set and the user has no home "
               "folder; give one with --data-dir DIR";
    std::string error;
    if (!MakeDataFolder(path, true, error))
        return "the data folder " + error;
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return fmt::format("the data folder {}: cannot be written ({})", path.string(),
                           ErrnoText(errno));
    return {};
}

}  // namespace

const std::filesystem::path& DataPath() {
    // Read before taking the lock: the settings mechanism finds its file through this folder.
    std::string setting = settings::dataDir.Get();
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.chosen.empty())
        return s.chosen;
    if (!s.haveDerived || s.derivedFrom != setting) {
        s.derived = DefaultPath(setting);
        s.derivedFrom = setting;
        s.haveDerived = true;
        s.problem = Make(s.derived);
    }
    return s.derived;
}

std::string DataPathProblem() {
    DataPath();
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.problem;
}

void SetDataPath(const std::filesystem::path& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.chosen = path;
    if (!path.empty())
        s.problem = Make(path);
    else
        s.haveDerived = false;
}

}  // namespace engine
