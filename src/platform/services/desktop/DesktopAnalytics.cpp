// Appending user properties to the desktop's analytics file.
#include "platform/services/desktop/DesktopAnalytics.h"

#include "platform/engine/DataFile.h"
#include "platform/engine/DataPath.h"
#include "platform/engine/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <ctime>
#include <string_view>

namespace services::desktop {

namespace fs = std::filesystem;

namespace {

// Each property becomes one JSON line with a local timestamp and UTC offset, appended to a file
// that is opened and closed for every call. A file about to outgrow its limit is first renamed
// aside. Failures stay inside: the first is logged and later ones are silent.
std::string LocalTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
    return buf;
}

}  // namespace

DesktopAnalytics::DesktopAnalytics(fs::path dataFolder) {
    file_ = (dataFolder.empty() ? engine::DataPath() : dataFolder) / kFileName;
}

void DesktopAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
    nlohmann::ordered_json line = {{"time", LocalTimeText()}, {"name", name}, {"value", value}};
    // Texts from anywhere: bytes that are not UTF-8 are replaced, not a reason to throw.
    std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

    struct stat info {};
    if (::lstat(file_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<unsigned long long>(info.st_size) + text.size() > kMaxFileBytes) {
        fs::path old = file_;
        old += ".1";
        std::error_code ec;
        fs::rename(file_, old, ec);
    }
    // Never through a link someone left under the file's name.
    std::string openError;
    int fd = engine::OpenDataFileForAppend(file_, openError);
    std::string_view rest = text;
    int error = 0;
    if (fd < 0) {
        error = -1;
    } else {
        while (!rest.empty()) {
            ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                break;
            }
            rest.remove_prefix(static_cast<size_t>(n));
        }
        ::close(fd);
    }
    if (error != 0 && !problemLogged_) {
        problemLogged_ = true;
        engine::Log::Warning("Analytics: cannot write {}: {}", file_.string(),
                             error < 0 ? openError : engine::ErrnoText(error));
    }
}

}  // namespace services::desktop
