// Finds and creates the per-user data folder.
#include "platform/engine/DataPath.h"

#include "platform/engine/Settings.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace engine {
namespace {

struct PathState {
    std::mutex mutex;
    std::filesystem::path chosen;   // SetDataPath's, which wins
    std::filesystem::path derived;  // from the dataDir setting or the desktop's conventions
    std::string derivedFrom;
    bool haveDerived = false;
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
    return std::filesystem::temp_directory_path() / "rhythm-game";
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
        std::error_code ec;
        std::filesystem::create_directories(s.derived, ec);
    }
    return s.derived;
}

void SetDataPath(const std::filesystem::path& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.chosen = path;
    std::error_code ec;
    if (!path.empty())
        std::filesystem::create_directories(path, ec);
}

}  // namespace engine
