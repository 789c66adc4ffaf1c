// Capped reads, atomic replacement and set-aside of the app's own files.
#include "platform/engine/DataFile.h"

#include "platform/engine/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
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

DataFileRead ReadDataFile(const fs::path& file, size_t maxBytes) {
    DataFileRead r;
    FileText read = ReadFileCapped(file, maxBytes, "a data file");
    switch (read.refusal) {
        case FileText::Refusal::None:
            r.status = DataFileRead::Status::Read;
            r.data = std::move(read.text);
            break;
        case FileText::Refusal::System:
            // Just ENOENT means there is no file. Other errors, such as denied permission, are
            // refusals, so a caller does not take an unreadable file for an absent one.
            r.status = read.systemError == ENOENT ? DataFileRead::Status::Missing
                                                  : DataFileRead::Status::Refused;
            r.problem = ErrnoText(read.systemError);
            break;
        case FileText::Refusal::NotRegular:
            r.status = DataFileRead::Status::Refused;
            r.problem = "it is not a regular file";
            break;
        case FileText::Refusal::TooLarge:
            r.status = DataFileRead::Status::Refused;
            r.problem = fmt::format("it is larger than {}", SizeText(maxBytes));
            break;
    }
    return r;
}

bool ReplaceDataFile(const fs::path& file, std::string_view data, std::string_view fileWord,
                     std::string& error) {
    // Staying in the target's folder keeps both names on one file system, as rename needs. The
    // name is fixed, so two replacements of the same file must not overlap.
    fs::path temp = file;
    temp += ".tmp";
    // Reads errno when called, so nothing that may change errno can come between the failing step
    // and this.
    auto fail = [&](std::string_view step) {
        error = fmt::format("{} ({})", step, ErrnoText(errno));
        return false;
    };
    // O_TRUNC clears whatever an interrupted earlier run left under this name, and 0600 lets only
    // the owner read a newly created file.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("opening the temporary file");
    if (!WriteAll(fd, data) || !Fsync(fd)) {
        // close and unlink may overwrite errno, so the cause is saved here and put back before
        // fail reads it.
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

std::optional<fs::path> MoveDataFileAside(const fs::path& file, std::string& error) {
    std::string base = file.string() + ".corrupt-" + TimeSuffix();
    std::string aside = base;
    std::error_code ec;
    // rename would silently replace an existing file, so taken names are passed over; a second
    // set-aside within the same second gets "-2". symlink_status does not follow links, so a
    // dangling link counts as taken.
    for (int n = 2; fs::symlink_status(aside, ec).type() != fs::file_type::not_found; ++n)
        aside = base + "-" + std::to_string(n);
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        error = ErrnoText(errno);
        return std::nullopt;
    }
    return fs::path(aside);
}

}  // namespace engine
