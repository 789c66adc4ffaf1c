// Appending attribution events to the data folder.
#include "platform/services/desktop/DesktopAttribution.h"

#include "platform/engine/DataFile.h"
#include "platform/engine/DataPath.h"
#include "platform/engine/Log.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace services::desktop {

DesktopAttribution::DesktopAttribution(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path DesktopAttribution::FilePath() const {
    return (folder_.empty() ? engine::DataPath() : folder_) / kFileName;
}

void DesktopAttribution::TrackEvent(const std::string& name,
                                    const std::map<std::string, std::string>& values) {
    using namespace std::chrono;
    nlohmann::ordered_json line;
    line["time"] = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    line["name"] = name;
    line["values"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values)
        line["values"][key] = value;
    // Names and values come from the game, but a stray byte must not cost the line.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    const std::filesystem::path file = FilePath();
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec)) &&
        std::filesystem::file_size(file, ec) >= kRotateBytes) {
        std::filesystem::path old = file;
        old += ".1";
        std::filesystem::rename(file, old, ec);
    }
    // One write of the whole line to a file opened for appending: lines never interleave.
    // Never through a link, never blocking on a pipe left under its name.
    std::string openError;
    int fd = engine::OpenDataFileForAppend(file, openError);
    bool ok = fd >= 0;
    int error = 0;
    if (ok) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written != static_cast<ssize_t>(text.size())) {
            ok = false;
            error = written < 0 ? errno : ENOSPC;
        }
        ::close(fd);
    }
    if (!ok && !warned_) {
        // Once: a full disk must not flood the log with one line per ad.
        warned_ = true;
        engine::Log::Warning("Attribution: cannot append to {} ({}); events are dropped",
                             file.string(),
                             fd < 0 ? openError : engine::ErrnoText(error));
    } else if (ok) {
        warned_ = false;
    }
}

}  // namespace services::desktop
