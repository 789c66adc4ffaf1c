// Names of the device languages, as the platform spells them.
#include "platform/services/DeviceInfo.h"

#include <array>

namespace services {

// The enum's numeric value is the index into this table, so the names must stay in the enum's
// order without gaps. The returned view points at a string literal and stays valid for the whole
// run.
std::string_view DeviceLanguageName(DeviceLanguage language) {
    static constexpr std::array<std::string_view, 43> names = {
        "Afrikaans",
        "Arabic",
        "Basque",
        "Belarusian",
        "Bulgarian",
        "Catalan",
        "Chinese",
        "Czech",
        "Danish",
        "Dutch",
        "English",
        "Estonian",
        "Faroese",
        "Finnish",
        "French",
        "German",
        "Greek",
        "Hebrew",
        "Hungarian",
        "Icelandic",
        "Indonesian",
        "Italian",
        "Japanese",
        "Korean",
        "Latvian",
        "Lithuanian",
        "Norwegian",
        "Polish",
        "Portuguese",
        "Romanian",
        "Russian",
        "SerboCroatian",
        "Slovak",
        "Slovenian",
        "Spanish",
        "Swedish",
        "Thai",
        "Turkish",
        "Ukrainian",
        "Vietnamese",
        "ChineseSimplified",
        "ChineseTraditional",
        "Unknown",
    };
    // A negative value wraps to a huge size_t, so the one upper bound catches both ends: -1 and 43
    // give "Unknown", 10 gives "English".
    auto i = static_cast<size_t>(language);
    return i < names.size() ? names[i] : names.back();
}

}  // namespace services
