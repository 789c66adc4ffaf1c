// The game's table of settings: the handles of SettingsTable.inc and the list the mechanism reads.
#include "platform/engine/Settings.h"

namespace engine {
namespace settings {
namespace {

bool IsWindowSize(std::string_view text) {
    int w = 0, h = 0;
    return ParseWindowSize(text, w, h);
}

bool IsFolderName(std::string_view text) {
    if (text.empty() || text.size() > 64)
        return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool IsSafeArea(std::string_view text) {
    float insets[4];
    return ParseSafeArea(text, insets);
}

}  // namespace

// Constant-initialised, so a module may read a setting from any static constructor.
#define GAME_SETTING(kind, name, ...) \
    constinit const kind##Setting name{{.key = #name, .type = SettingType::kind, __VA_ARGS__}};
#include "platform/engine/SettingsTable.inc"
#undef GAME_SETTING

namespace {

constinit const SettingSpec* const kTable[] = {
#define GAME_SETTING(kind, name, ...) &name.spec,
#include "platform/engine/SettingsTable.inc"
#undef GAME_SETTING
};

}  // namespace
}  // namespace settings

bool ParseSafeArea(std::string_view text, float (&insets)[4]) {
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = text.find(',', at);
        if ((i < 3) != (end != std::string_view::npos))
            return false;
        std::string_view part = text.substr(at, end == std::string_view::npos ? text.npos : end - at);
        if (part.empty() || part.size() > 3)
            return false;
        int v = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        if (v > 180)
            return false;
        insets[i] = static_cast<float>(v);
        at = end + 1;
    }
    return true;
}

Settings::Table Settings::GameTable() {
    return settings::kTable;
}

}  // namespace engine
