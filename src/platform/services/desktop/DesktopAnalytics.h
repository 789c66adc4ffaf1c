// Analytics on a desktop: every user property set goes to a JSON-lines file in the data folder,
// so a developer can see what a phone would have reported.
#pragma once

#include "platform/services/Analytics.h"

#include <cstddef>
#include <filesystem>

namespace services::desktop {

class DesktopAnalytics final : public Analytics {
  public:
    static constexpr const char* kFileName = "analytics-user-properties.jsonl";
    // Past this the file moves to "<name>.1" (replacing the one there) and a new one starts.
    static constexpr size_t kMaxFileBytes = 1024 * 1024;

    // `dataFolder` empty: the app's data folder.
    explicit DesktopAnalytics(std::filesystem::path dataFolder = {});

    // Appends {"time": local time, "name": ..., "value": ...} as one line; a file that cannot be
    // written costs one log line per run, never the game.
    void SetUserProperty(const std::string& name, const std::string& value) override;

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    bool problemLogged_ = false;
};

}  // namespace services::desktop
