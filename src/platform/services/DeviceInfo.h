// Facts about the device and the app that the platform reports: identity, hardware, language,
// local time. Read on the frame-loop thread; each call asks afresh, so a changed language or
// time zone shows at once.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace services {

// The device-language list the platform reports, by value.
enum class DeviceLanguage : int {
    Afrikaans = 0,
    Arabic = 1,
    Basque = 2,
    Belarusian = 3,
    Bulgarian = 4,
    Catalan = 5,
    Chinese = 6,
    Czech = 7,
    Danish = 8,
    Dutch = 9,
    English = 10,
    Estonian = 11,
    Faroese = 12,
    Finnish = 13,
    French = 14,
    German = 15,
    Greek = 16,
    Hebrew = 17,
    Hungarian = 18,
    Icelandic = 19,
    Indonesian = 20,
    Italian = 21,
    Japanese = 22,
    Korean = 23,
    Latvian = 24,
    Lithuanian = 25,
    Norwegian = 26,
    Polish = 27,
    Portuguese = 28,
    Romanian = 29,
    Russian = 30,
    SerboCroatian = 31,
    Slovak = 32,
    Slovenian = 33,
    Spanish = 34,
    Swedish = 35,
    Thai = 36,
    Turkish = 37,
    Ukrainian = 38,
    Vietnamese = 39,
    ChineseSimplified = 40,
    ChineseTraditional = 41,
    Unknown = 42,
};

// The language's name exactly as the list spells it ("English", "SerboCroatian"); "Unknown" for
// a value outside the list.
std::string_view DeviceLanguageName(DeviceLanguage language);

// What the app runs on. Phones report their own; every desktop build reports its desktop.
enum class RuntimePlatform : int { LinuxDesktop, WindowsDesktop, MacDesktop, Android, IPhone };

class DeviceInfo {
  public:
    using Clock = std::chrono::system_clock;

    virtual ~DeviceInfo() = default;

    virtual std::string applicationId() const = 0;
    virtual std::string applicationVersion() const = 0;
    // The user-visible name of the device.
    virtual std::string deviceName() const = 0;
    virtual std::string deviceModel() const = 0;
    // The operating system's descriptive name and version.
    virtual std::string operatingSystem() const = 0;
    virtual int systemMemoryMegabytes() const = 0;
    virtual DeviceLanguage language() const = 0;
    virtual RuntimePlatform platform() const = 0;
    // The device's wall clock, and the offset of its local time zone from UTC at a moment, in
    // minutes (+330 for India, -210 for Newfoundland in winter).
    virtual Clock::time_point now() const = 0;
    virtual int utcOffsetMinutes(Clock::time_point at) const = 0;
};

}  // namespace services
