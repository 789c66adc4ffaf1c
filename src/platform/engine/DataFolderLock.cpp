// The desktop's claim on a data folder: flock on its lock file, held for the process's life.
#include "platform/engine/DataFolderLock.h"

#include "platform/engine/DataFile.h"

#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <string_view>

namespace engine {
namespace fs = std::filesystem;

namespace {

struct Claim {
    std::mutex mutex;
    int fd = -1;
    fs::path folder;
};

Claim& TheClaim() {
    static Claim c;
    return c;
}

// The process id the holder wrote into the lock file, or 0 when it cannot be told.
long HolderId(const fs::path& lock) {
    DataFileRead read = ReadDataFile(lock, 32);
    if (read.status != DataFileRead::Status::Read)
        return 0;
    long id = 0;
    const std::string_view text = read.data;
    auto r = std::from_chars(text.data(), text.data() + text.size(), id);
    return r.ec == std::errc() && id > 0 ? id : 0;
}

}  // namespace

std::string ClaimDataFolder(const fs::path& folder) {
    Claim& c = TheClaim();
    std::lock_guard guard(c.mutex);
    if (c.fd >= 0 && c.folder == folder)
        return {};
    const fs::path lock = folder / kDataFolderLockFile;
    std::string error;
    // Opened by the data folder's rule: never through a link, never blocking, a regular file.
    const int fd = OpenDataFileForAppend(lock, error);
    if (fd < 0)
        return fmt::format("the data folder {} cannot be claimed for this game: {}",
                           folder.string(), error);
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int e = errno;
        ::close(fd);
        if (e != EWOULDBLOCK)
            return fmt::format("the data folder {}: its lock file {} cannot be locked ({})",
                               folder.string(), lock.string(), ErrnoText(e));
        const long holder = HolderId(lock);
        return fmt::format(
            "the data folder {} is in use by another game{}; one game at a time keeps its "
            "progress there: close the other game first, or give this one another --data-dir",
            folder.string(), holder > 0 ? fmt::format(" (process {})", holder) : std::string());
    }
    // Who holds it, for the message of the next game that tries; the lock itself is what counts.
    const std::string id = fmt::format("{}\n", static_cast<long>(::getpid()));
    if (::ftruncate(fd, 0) != 0 || ::write(fd, id.data(), id.size()) < 0) {
        // The claim holds without the id; a second game then says only that the folder is in use.
    }
    if (c.fd >= 0)
        ::close(c.fd);
    c.fd = fd;
    c.folder = folder;
    return {};
}

}  // namespace engine
