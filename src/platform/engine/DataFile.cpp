// Capped reads, atomic replacement and set-aside of the app's own files.
#include "platform/engine/DataFile.h"
#include "platform/engine/DataFolderCopy.h"

#include "platform/engine/FileRead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace engine {
namespace fs = std::filesystem;

namespace {

// Reads, replaces and sets aside whole files through system calls. ReadDataFile turns the outcome
// of the capped read into a status and a readable problem. ReplaceDataFile depends on its order:
// write the temporary file, flush it, close it, rename it over the target, then flush the folder,
// so the target's name does not point at half-written data. WriteAll and Fsync try again when a
// signal interrupts them.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // write may take fewer bytes than offered, so the loop goes on with the rest.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool Fsync(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

std::string TimeSuffix() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

std::string SizeText(size_t bytes) {
    // Uses the largest unit that divides evenly, so the text is exact: 2097152 gives "2 MiB", but
    // 1536 gives "1536 bytes".
    if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0)
        return fmt::format("{} MiB", bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return fmt::format("{} KiB", bytes >> 10);
    return fmt::format("{} bytes", bytes);
}

}  // namespace

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

DataFileRead ReadDataFile(const fs::path& file, size_t maxBytes, std::string_view what) {
    DataFileRead r;
    FileText read = ReadFileCappedNoLinks(file, maxBytes, what.empty() ? "a data file" : what);
    switch (read.refusal) {
        case FileText::Refusal::None:
            r.status = DataFileRead::Status::Read;
            r.data = std::move(read.text);
            break;
        case FileText::Refusal::System:
            r.status = read.systemError == ENOENT ? DataFileRead::Status::Missing
                                                  : DataFileRead::Status::Refused;
            r.problem = ErrnoText(read.systemError);
            r.systemError = read.systemError;
            r.why = IsPermissionError(read.systemError) ? DataFileRead::Why::NotAllowed
                                                        : DataFileRead::Why::System;
            break;
        case FileText::Refusal::NotRegular:
            r.status = DataFileRead::Status::Refused;
            r.why = read.error.find(": is a link") != std::string::npos
                        ? DataFileRead::Why::Link
                        : DataFileRead::Why::NotAFile;
            r.problem = r.why == DataFileRead::Why::Link ? "it is a link, which is never followed"
                                                         : "it is not a regular file";
            break;
        case FileText::Refusal::TooLarge:
            r.status = DataFileRead::Status::Refused;
            r.problem = fmt::format("it is larger than {}", SizeText(maxBytes));
            r.why = DataFileRead::Why::TooLarge;
            r.contentsAtFault = true;
            break;
    }
    const std::string prefix = file.string() + ": ";
    if (!what.empty() && read.error.starts_with(prefix))
        r.problem = read.error.substr(prefix.size());
    return r;
}

static bool ReplaceDataFileHere(const fs::path& file, std::string_view data,
                                std::string_view fileWord, std::string& error) {
    auto fail = [&](std::string_view step) {
        error = fmt::format("{} ({})", step, ErrnoText(errno));
        return false;
    };
    // Made only if nothing has its name (O_EXCL), never through a link: a planted "<file>.tmp"
    // link cannot take the data anywhere else. A file or link left there (by a crash, or by
    // someone else) is removed once (the link itself, never what it names) and the make tried
    // again; a folder in the way fails the save.
    fs::path temp = file;
    temp += ".tmp";
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(temp.c_str(), kFlags, 0600);
    if (fd < 0 && errno == EEXIST) {
        struct stat st {};
        if (::lstat(temp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(temp.c_str()) == 0)
            fd = ::open(temp.c_str(), kFlags, 0600);
        else
            errno = EEXIST;
    }
    if (fd < 0)
        return fail("opening the temporary file " + temp.string());
    if (!WriteAll(fd, data) || !Fsync(fd)) {
        int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = e;
        return fail("writing the temporary file");
    }
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return fail("closing the temporary file");
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return fail(fmt::format("renaming the temporary file over the {}", fileWord));
    }
    // The rename itself lives in the folder; without this a power cut may undo it.
    fs::path folder = file.parent_path();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fail("opening the data folder");
    bool synced = Fsync(dir);
    int e = errno;
    ::close(dir);
    errno = e;
    return synced || fail("flushing the data folder");
}

bool ReplaceDataFile(const fs::path& file, std::string_view data, std::string_view fileWord,
                     std::string& error, uint64_t* copyNumber) {
    if (copyNumber)
        *copyNumber = 0;
    if (!ReplaceDataFileHere(file, data, fileWord, error))
        return false;
    // Where the folder is kept elsewhere, the write is saved once its copy has finished.
    if (DataFolderCopy* copy = TheDataFolderCopy()) {
        const uint64_t number = copy->Ask(fileWord, file.string());
        if (copyNumber)
            *copyNumber = number;
    }
    return true;
}

std::optional<fs::path> MoveDataFileAside(const fs::path& file, std::string& error) {
    const std::string base = file.string() + ".corrupt-" + TimeSuffix();
    std::string aside = base;
    // A bounded search for a free name: any answer but "no such file" (an unsearchable folder, a
    // name too long, a loop of links) ends it, as does running out of numbers.
    constexpr int kMaxTries = 1000;
    bool free = false;
    for (int n = 2; n <= kMaxTries + 1; ++n) {
        struct stat st {};
        if (::lstat(aside.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = ErrnoText(errno);
                return std::nullopt;
            }
            free = true;
            break;
        }
        aside = base + "-" + std::to_string(n);
    }
    if (!free) {
        error = fmt::format("{} set-aside names are taken", kMaxTries);
        return std::nullopt;
    }
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        error = ErrnoText(errno);
        return std::nullopt;
    }
    NoteDataFolderChange("file set aside as", aside);
    // Only the newest few stay: a store damaged at every start must not fill the disk.
    std::vector<DataFolderEntry> entries;
    std::string listError;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (ListDataFolder(folder, entries, listError)) {
        const std::string prefix = file.filename().string() + ".corrupt-";
        std::vector<DataFolderEntry> copies;
        for (DataFolderEntry& e : entries) {
            if (e.regular && e.name.starts_with(prefix))
                copies.push_back(std::move(e));
        }
        std::sort(copies.begin(), copies.end(), [](const DataFolderEntry& a, const DataFolderEntry& b) {
            return a.time != b.time ? a.time > b.time : a.name > b.name;
        });
        for (size_t i = kMaxSetAsideFiles; i < copies.size(); ++i)
            ::unlink((folder / copies[i].name).c_str());
    }
    return fs::path(aside);
}

int OpenDataFileForAppend(const fs::path& file, std::string& error) {
    int fd = ::open(file.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                    0600);
    if (fd < 0) {
        const int e = errno;
        struct stat st {};
        if (e == ELOOP && ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            error = fmt::format("{}: is a link, which is never written through", file.string());
        else
            error = fmt::format("{}: cannot be opened for writing ({})", file.string(),
                                ErrnoText(e));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        error = fmt::format("{}: is {}, not a regular file; it is left alone", file.string(),
                            folder ? "a folder" : "a device, pipe or socket");
        return -1;
    }
    return fd;
}

bool MakeDataFolder(const fs::path& folder, bool linkAllowed, std::string& error) {
    if (folder.empty())
        return true;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (!linkAllowed) {
                error = fmt::format("{}: is a link, which is never followed", folder.string());
                return false;
            }
            if (::stat(folder.c_str(), &st) != 0) {
                error = fmt::format("{}: cannot be used ({})", folder.string(), ErrnoText(errno));
                return false;
            }
        }
        if (!S_ISDIR(st.st_mode)) {
            error = fmt::format("{}: is not a folder", folder.string());
            return false;
        }
        return true;
    }
    if (errno != ENOENT) {
        error = fmt::format("{}: cannot be used ({})", folder.string(), ErrnoText(errno));
        return false;
    }
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !MakeDataFolder(parent, true, error))
        return false;
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST)
            return true;
        error = fmt::format("{}: cannot be made ({})", folder.string(), ErrnoText(errno));
        return false;
    }
    NoteDataFolderChange("folder", folder.string());
    return true;
}

bool ListDataFolder(const fs::path& folder, std::vector<DataFolderEntry>& entries,
                    std::string& error) {
    entries.clear();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        struct stat st {};
        if ((e == ELOOP || e == ENOTDIR) && ::lstat(folder.c_str(), &st) == 0 &&
            S_ISLNK(st.st_mode))
            error = fmt::format("{}: is a link, which is never followed", folder.string());
        else
            error = fmt::format("{}: cannot be listed ({})", folder.string(), ErrnoText(e));
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        error = fmt::format("{}: cannot be listed ({})", folder.string(), ErrnoText(errno));
        ::close(fd);
        return false;
    }
    // Bounded: a folder of millions of names is listed no further than this.
    constexpr size_t kMaxEntries = 100000;
    while (entries.size() < kMaxEntries) {
        errno = 0;
        dirent* d = ::readdir(dir);
        if (!d)
            break;
        const std::string_view name = d->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        DataFolderEntry e;
        e.name = std::string(name);
        e.regular = S_ISREG(st.st_mode);
        e.folder = S_ISDIR(st.st_mode);
        e.size = static_cast<uintmax_t>(st.st_size);
        using namespace std::chrono;
        const auto since = seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
#if defined(_LIBCPP_VERSION)
        // libc++'s file clock counts from the Unix epoch, as stat does (and it has no from_sys
        // in the browser build's version).
        e.time = fs::file_time_type(duration_cast<fs::file_time_type::duration>(since));
#else
        e.time = fs::file_time_type::clock::from_sys(
            system_clock::time_point(duration_cast<system_clock::duration>(since)));
#endif
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return true;
}

}  // namespace engine
