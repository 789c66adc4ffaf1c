// The game's table of settings: the handles of SettingsTable.inc and the list the mechanism reads.
#include "platform/engine/Settings.h"

#include "platform/engine/FileRead.h"

namespace engine {
namespace settings {
namespace {

bool IsWindowSize(std::string_view text) {
    int w = 0, h = 0;
    return ParseWindowSize(text, w, h);
}

// The ad-mediation service's application keys: eight lower-case hexadecimal digits.
bool IsAdMediationKey(std::string_view text) {
    if (text.size() != 8)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool IsSafeArea(std::string_view text) {
    float insets[4];
    return ParseSafeArea(text, insets);
}

// scheme://host[:port]/path/ with a path that ends in '/': a Socket.IO endpoint without its
// trailing slash is never found by the server, so it is refused here rather than left to fail
// quietly on every connection attempt.
bool IsTelemetryUrl(std::string_view text) {
    std::string_view rest;
    for (std::string_view scheme : {"http://", "https://", "ws://", "wss://"}) {
        if (text.starts_with(scheme)) {
            rest = text.substr(scheme.size());
            break;
        }
    }
    if (rest.empty())
        return false;
    for (char c : rest) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '?' || c == '#' || c == '@' || c == '\\')
            return false;
    }
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0 || !rest.ends_with('/'))
        return false;
    std::string_view authority = rest.substr(0, slash);
    size_t colon = authority.rfind(':');
    bool bracketed = authority.front() == '[';
    if (bracketed) {
        size_t close = authority.find(']');
        if (close == std::string_view::npos || close < 2)
            return false;
        colon = authority.size() > close + 1 ? close + 1 : std::string_view::npos;
        if (colon != std::string_view::npos && authority[colon] != ':')
            return false;
    }
    if (colon == std::string_view::npos)
        return true;
    if (colon == 0)
        return false;
    std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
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
