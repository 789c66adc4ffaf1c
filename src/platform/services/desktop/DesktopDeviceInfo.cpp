// Reads the desktop's device facts from the C library, /proc-like system files and the locale.
#include "platform/services/desktop/DesktopDeviceInfo.h"

#include "platform/engine/FileRead.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <utility>

namespace services::desktop {

namespace {

// System files read here are small; anything longer is not what we expect, and the fact it
// gives is left out as when the file is missing.
constexpr size_t kSystemFileCap = 64 * 1024;

// An empty string is how a failed read shows itself to the callers here; they look at nothing else
// and then fall back to another source.
std::string ReadSmallFile(const char* path) {
    return engine::ReadFileCapped(path, kSystemFileCap, "a system file").text;
}

// The back is trimmed first, so a string of blanks alone is already empty when the front is
// scanned. The casts matter: isspace is undefined for a negative char, which a byte above 0x7f can
// be.
std::string Trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    return s.substr(b);
}

// PRETTY_NAME of os-release, unquoted.
std::string OsReleaseName() {
    std::string text = ReadSmallFile("/etc/os-release");
    if (text.empty())
        text = ReadSmallFile("/usr/lib/os-release");
    // Walks the text line by line. A last line without a newline ends at text.size(), and at = end
    // + 1 then lies past the size and stops the loop.
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + at, end - at);
        if (line.substr(0, 12) == "PRETTY_NAME=") {
            std::string value(line.substr(12));
            // At least two characters are needed, or a lone quote would count as both the opening
            // and the closing one. Quotes come off as a matching pair: "Foo 1" in double quotes
            // gives Foo 1, while a value quoted at one end stays as it is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
        at = end + 1;
    }
    return {};
}

struct LanguageCode {
    std::string_view code;
    DeviceLanguage language;
};

// Codes are lower case, as LanguageFromLocale compares them after lowering its input. Several
// codes may give one language, as he and iw do. Chinese is not here because its territory decides
// the variant. The array size must match the entries: a larger one would add blank codes, which a
// locale without a language part would match.
constexpr std::array<LanguageCode, 46> kLanguageCodes = {{
    {"af", DeviceLanguage::Afrikaans},     {"ar", DeviceLanguage::Arabic},
    {"eu", DeviceLanguage::Basque},        {"be", DeviceLanguage::Belarusian},
    {"bg", DeviceLanguage::Bulgarian},     {"ca", DeviceLanguage::Catalan},
    {"cs", DeviceLanguage::Czech},         {"da", DeviceLanguage::Danish},
    {"nl", DeviceLanguage::Dutch},         {"en", DeviceLanguage::English},
    {"et", DeviceLanguage::Estonian},      {"fo", DeviceLanguage::Faroese},
    {"fi", DeviceLanguage::Finnish},       {"fr", DeviceLanguage::French},
    {"de", DeviceLanguage::German},        {"el", DeviceLanguage::Greek},
    {"he", DeviceLanguage::Hebrew},        {"iw", DeviceLanguage::Hebrew},
    {"hu", DeviceLanguage::Hungarian},     {"is", DeviceLanguage::Icelandic},
    {"id", DeviceLanguage::Indonesian},    {"in", DeviceLanguage::Indonesian},
    {"it", DeviceLanguage::Italian},       {"ja", DeviceLanguage::Japanese},
    {"ko", DeviceLanguage::Korean},        {"lv", DeviceLanguage::Latvian},
    {"lt", DeviceLanguage::Lithuanian},    {"nb", DeviceLanguage::Norwegian},
    {"nn", DeviceLanguage::Norwegian},     {"no", DeviceLanguage::Norwegian},
    {"pl", DeviceLanguage::Polish},        {"pt", DeviceLanguage::Portuguese},
    {"ro", DeviceLanguage::Romanian},      {"ru", DeviceLanguage::Russian},
    {"sr", DeviceLanguage::SerboCroatian}, {"hr", DeviceLanguage::SerboCroatian},
    {"bs", DeviceLanguage::SerboCroatian}, {"sh", DeviceLanguage::SerboCroatian},
    {"sk", DeviceLanguage::Slovak},        {"sl", DeviceLanguage::Slovenian},
    {"es", DeviceLanguage::Spanish},       {"sv", DeviceLanguage::Swedish},
    {"th", DeviceLanguage::Thai},          {"tr", DeviceLanguage::Turkish},
    {"uk", DeviceLanguage::Ukrainian},     {"vi", DeviceLanguage::Vietnamese},
}};

}  // namespace

// Splits the name and looks the language up, ignoring codeset and modifier. "pt_BR.UTF-8" is cut
// at 5 to "pt_BR", then split at 2 into "pt" and "BR"; "sr@latin" becomes "sr" with no territory.
// A dash separates as well as an underscore.
DeviceLanguage LanguageFromLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    size_t cut = locale.find_first_of(".@");
    std::string_view name = locale.substr(0, cut);
    size_t sep = name.find_first_of("_-");
    std::string lang(name.substr(0, sep));
    // Without this test sep + 1 would wrap from npos to 0, and a bare "zh" would get "ZH" as its
    // territory.
    std::string territory(sep == std::string_view::npos ? std::string_view{}
                                                        : name.substr(sep + 1));
    for (char& c : lang)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : territory)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The C locale speaks English.
    if (lang == "c" || lang == "posix")
        return DeviceLanguage::English;
    // The part after the separator may be a script instead of a territory: "zh-Hant" arrives here
    // as "HANT". Plain "zh" and anything not listed give the general Chinese value.
    if (lang == "zh") {
        if (territory == "TW" || territory == "HK" || territory == "MO" || territory == "HANT")
            return DeviceLanguage::ChineseTraditional;
        if (territory == "CN" || territory == "SG" || territory == "HANS")
            return DeviceLanguage::ChineseSimplified;
        return DeviceLanguage::Chinese;
    }
    for (const LanguageCode& entry : kLanguageCodes) {
        if (entry.code == lang)
            return entry.language;
    }
    return DeviceLanguage::Unknown;
}

DesktopDeviceInfo::DesktopDeviceInfo(std::string applicationId, std::string applicationVersion)
    : applicationId_(std::move(applicationId)),
      applicationVersion_(std::move(applicationVersion)) {}

std::string DesktopDeviceInfo::deviceName() const {
    // The buffer starts zeroed and its last byte is never offered to gethostname, so the result is
    // terminated even if a long name was cut.
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) != 0)
        return "Linux desktop";
    return host.data();
}

// Prefers the product name the firmware gives. Trimming drops the newline at its end and turns a
// blank name into an empty one, so that the machine type from uname, such as "x86_64", is used
// instead.
std::string DesktopDeviceInfo::deviceModel() const {
    std::string model = Trimmed(ReadSmallFile("/sys/devices/virtual/dmi/id/product_name"));
    if (!model.empty())
        return model;
    utsname u{};
    return uname(&u) == 0 ? std::string(u.machine) : std::string("PC");
}

// Gives the distribution with the kernel in brackets, such as "Foo 1 (Linux 6.1.0)", or the kernel
// alone when os-release yields no name.
std::string DesktopDeviceInfo::operatingSystem() const {
    utsname u{};
    std::string kernel = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : "Linux";
    std::string distro = OsReleaseName();
    return distro.empty() ? kernel : distro + " (" + kernel + ")";
}

int DesktopDeviceInfo::systemMemoryMegabytes() const {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying, since the byte count overflows a 32-bit long. 4194304 pages of
    // 4096 bytes give 16384. A result of 0 means the size is unknown.
    return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
}

// The first variable that is set and not empty decides, even when its language is Unknown; later
// ones are not tried then. With none set the answer is English, as for the C locale.
DeviceLanguage DesktopDeviceInfo::language() const {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value)
            return LanguageFromLocale(value);
    }
    return DeviceLanguage::English;
}

int DesktopDeviceInfo::utcOffsetMinutes(Clock::time_point at) const {
    // localtime_r reads TZ only after tzset; a changed TZ must show on the next ask.
    static std::mutex tzMutex;
    // tzset changes state shared by the whole process, so two callers of this method must not
    // overlap between it and localtime_r.
    std::lock_guard lock(tzMutex);
    tzset();
    std::time_t t = Clock::to_time_t(at);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    // tm_gmtoff is in seconds east of UTC at the moment asked about, daylight saving included:
    // 19800 gives 330, and -12600 gives -210.
    return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace services::desktop
