// Device facts on a Linux desktop: host name, machine model, OS release, memory, the locale's
// language and the local time zone, each read from the system when asked.
#pragma once

#include "platform/services/DeviceInfo.h"

#include <string>
#include <string_view>

namespace services::desktop {

class DesktopDeviceInfo final : public DeviceInfo {
  public:
    DesktopDeviceInfo(std::string applicationId, std::string applicationVersion);

    std::string applicationId() const override { return applicationId_; }
    std::string applicationVersion() const override { return applicationVersion_; }
    std::string deviceName() const override;
    std::string deviceModel() const override;
    std::string operatingSystem() const override;
    int systemMemoryMegabytes() const override;
    // From LC_ALL, then LC_MESSAGES, then LANG, as the C library chooses the message language.
    DeviceLanguage language() const override;
    RuntimePlatform platform() const override { return RuntimePlatform::LinuxDesktop; }
    Clock::time_point now() const override { return Clock::now(); }
    // Honours TZ, so a test or a player can pick a zone for one run.
    int utcOffsetMinutes(Clock::time_point at) const override;

  private:
    std::string applicationId_;
    std::string applicationVersion_;
};

// A POSIX locale name ("pt_BR.UTF-8", "zh_TW", "sr@latin", "C") to the device language.
DeviceLanguage LanguageFromLocale(std::string_view locale);

}  // namespace services::desktop
