// Finds and creates the per-user data folder.
#include "platform/engine/DataPath.h"

#include "platform/engine/DataFile.h"
#include "platform/engine/DataFolderCopy.h"
#include "platform/engine/Settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    if (!MakeDataFolder(path, true, error)) {
        // The line names the data folder, and the folder above it that failed when it was that.
        const std::string name = path.string();
        return error.starts_with(name + ":") ? "the data folder " + error
                                              : "the data folder " + name + ": " + error;
    }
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

bool ClaimDataPath(std::string& error) {
    const std::filesystem::path folder = DataPath();
    if (folder.empty()) {
        error = DataPathProblem();
        return false;
    }
    const std::filesystem::path file = folder / "game.lock";
    // Kept open for the rest of the run: the lock lasts as long as the descriptor.
    static int held = -1;
    if (held >= 0)
        return true;
    const int fd = ::open(file.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        error = fmt::format("the data folder's lock {} cannot be used ({})", file.string(),
                            fd >= 0 ? "not a regular file" : ErrnoText(e));
        return false;
    }
    // Where the folder is also kept elsewhere (the browser's storage, shared by every tab of the
    // page), the platform knows whether another game holds it.
    const DataFolderCopy* copy = TheDataFolderCopy();
    const bool elsewhere = copy && copy->heldElsewhere();
    if (elsewhere || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = elsewhere ? EWOULDBLOCK : errno;
        ::close(fd);
        error = e == EWOULDBLOCK
                    ? fmt::format("another game is running on the data folder {}; one game at a "
                                  "time keeps its progress there: close the other one, or give "
                                  "this one another --data-dir",
                                  folder.string())
                    : fmt::format("the data folder's lock {} cannot be taken ({})", file.string(),
                                  ErrnoText(e));
        return false;
    }
    held = fd;
    return true;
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
