// Capped whole-file reads: one open, one look at what the name really is, at most cap + 1 bytes.
#include "platform/engine/FileRead.h"

#include "platform/engine/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

namespace engine {
namespace {

// The problem with a file whose status is `st`, or empty when it may be read.
std::string Refuse(const std::filesystem::path& file, const struct stat& st, size_t cap,
                   std::string_view what, FileText::Refusal* kind = nullptr) {
    FileText::Refusal k = FileText::Refusal::NotRegular;
    std::string line;
    if (S_ISDIR(st.st_mode)) {
        line = fmt::format("{}: is a folder, not {}", file.string(), what);
    } else if (!S_ISREG(st.st_mode)) {
        line = fmt::format("{}: is not a regular file (a device, pipe or socket), not {}",
                           file.string(), what);
    } else if (st.st_size > 0 && static_cast<uintmax_t>(st.st_size) > cap) {
        k = FileText::Refusal::TooLarge;
        line = fmt::format("{}: is {}, over the limit of {} for {}", file.string(),
                           ByteSize(static_cast<size_t>(st.st_size)), ByteSize(cap), what);
    }
    if (kind && !line.empty())
        *kind = k;
    return line;
}

FileText SystemError(const std::filesystem::path& file, int e) {
    FileText r;
    r.refusal = FileText::Refusal::System;
    r.systemError = e;
    r.error = fmt::format("{}: cannot be read ({})", file.string(), ErrnoText(e));
    return r;
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Non-blocking, so that naming a pipe with no writer cannot hang the open; the status check
// after it refuses the pipe anyway.
int OpenForReading(const std::filesystem::path& file, bool followLinks) {
    return ::open(file.c_str(),
                  O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
}

// O_NOFOLLOW says ELOOP for a link at the last step; a real loop further up says the same, and
// either way the name is not a plain file of ours.
bool IsLink(const std::filesystem::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

FileText Read(const std::filesystem::path& file, size_t cap, std::string_view what,
              bool followLinks);

}  // namespace

std::string ByteSize(size_t bytes) {
    constexpr size_t kKiB = 1024;
    if (bytes < kKiB)
        return fmt::format("{} bytes", bytes);
    double v = static_cast<double>(bytes);
    const char* unit = "KiB";
    v /= kKiB;
    if (bytes >= kMiB) {
        v /= kKiB;
        unit = "MiB";
    }
    if (bytes >= kMiB * kKiB) {
        v /= kKiB;
        unit = "GiB";
    }
    return v == static_cast<double>(static_cast<uint64_t>(v)) ? fmt::format("{} {}", v, unit)
                                                              : fmt::format("{:.1f} {}", v, unit);
}

FileText ReadFileCapped(const std::filesystem::path& file, size_t cap, std::string_view what) {
    return Read(file, cap, what, true);
}

FileText ReadFileCappedNoLinks(const std::filesystem::path& file, size_t cap,
                               std::string_view what) {
    return Read(file, cap, what, false);
}

bool IsPermissionError(int systemError) {
    return systemError == EACCES || systemError == EPERM;
}

namespace {

FileText Read(const std::filesystem::path& file, size_t cap, std::string_view what,
              bool followLinks) {
    FileText r;
    Fd fd(OpenForReading(file, followLinks));
    if (fd.get() < 0) {
        const int e = errno;
        if (!followLinks && e == ELOOP && IsLink(file)) {
            r.refusal = FileText::Refusal::NotRegular;
            r.error = fmt::format("{}: is a link, not {}; links are not followed here",
                                  file.string(), what);
            return r;
        }
        return SystemError(file, e);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return SystemError(file, errno);
    r.error = Refuse(file, st, cap, what, &r.refusal);
    if (!r.error.empty())
        return r;
    // The size the file says it has is only a hint (files under /proc say 0, a file may grow),
    // so the loop stops one byte past the cap whatever the size said.
    size_t limit = cap == SIZE_MAX ? cap : cap + 1;
    size_t hint = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    std::string data;
    data.resize(std::min(limit, hint > 0 ? hint + 1 : size_t(65536)));
    size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            if (data.size() >= limit)
                break;
            data.resize(std::min(limit, data.size() * 2));
        }
        ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return SystemError(file, errno);
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got > cap) {
        r.refusal = FileText::Refusal::TooLarge;
        r.error = fmt::format("{}: holds more than the limit of {} for {}", file.string(),
                              ByteSize(cap), what);
        return r;
    }
    data.resize(got);
    r.text = std::move(data);
    return r;
}

}  // namespace

std::string CheckFileCapped(const std::filesystem::path& file, size_t cap, std::string_view what) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return fmt::format("{}: cannot be read ({})", file.string(), ErrnoText(errno));
    return Refuse(file, st, cap, what);
}

bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace engine
