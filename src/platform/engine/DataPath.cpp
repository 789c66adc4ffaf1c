// Finds and creates the per-user data folder.
#include "platform/engine/DataPath.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace engine {
namespace {

std::mutex& PathMutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& Stored() {
    static std::filesystem::path p;
    return p;
}

std::filesystem::path DefaultPath() {
    if (const char* dir = std::getenv("GAME_DATA_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "rhythm-game";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "rhythm-game";
    return std::filesystem::temp_directory_path() / "rhythm-game";
}

}  // namespace

const std::filesystem::path& DataPath() {
    std::lock_guard lock(PathMutex());
    auto& p = Stored();
    if (p.empty()) {
        p = DefaultPath();
        std::error_code ec;
        std::filesystem::create_directories(p, ec);
    }
    return p;
}

void SetDataPath(const std::filesystem::path& path) {
    std::lock_guard lock(PathMutex());
    Stored() = path;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

}  // namespace engine
