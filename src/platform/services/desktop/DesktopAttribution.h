// Attribution events on a desktop: appended as JSON lines to "attribution.jsonl" in the data
// folder, where a tester can read what a phone would have sent to the attribution partner.
#pragma once

#include "platform/services/Attribution.h"

#include <cstdint>
#include <filesystem>

namespace services::desktop {

class DesktopAttribution final : public Attribution {
  public:
    static constexpr const char* kFileName = "attribution.jsonl";
    // Past this size the file is moved to "attribution.jsonl.1" (replacing an older one) and a
    // new one begins, so a long-running desktop never fills the disk.
    static constexpr std::uintmax_t kRotateBytes = 4u << 20;

    // An empty folder: the data folder, as it is when the first event comes.
    explicit DesktopAttribution(std::filesystem::path folder = {});

    // One line: {"time": milliseconds since the epoch, "name": ..., "values": {...}}.
    void TrackEvent(const std::string& name,
                    const std::map<std::string, std::string>& values) override;

    std::filesystem::path FilePath() const;

  private:
    std::filesystem::path folder_;
    bool warned_ = false;
};

}  // namespace services::desktop
