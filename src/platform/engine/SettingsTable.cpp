// The game's table of settings: the handles of SettingsTable.inc and the list the mechanism reads.
#include "platform/engine/Settings.h"

namespace engine {
namespace settings {
namespace {

bool IsWindowSize(std::string_view text) {
    int w = 0, h = 0;
    return ParseWindowSize(text, w, h);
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

Settings::Table Settings::GameTable() {
    return settings::kTable;
}

}  // namespace engine
