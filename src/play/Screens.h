// The game's screens in one table (each one's scene name and scene file), and the one way game
// code opens a screen: by its entry, on the engine the caller's objects live in.
#pragma once

#include "platform/scene.h"

#include <string_view>

namespace play {

enum class Screen {
    Menu,         // the song menu
    GamePlay,     // the play screen on the selected song
    Calibration,  // the input-offset calibration
    Settings,     // the player settings
    Problem,      // an empty scene the error screen is built in
    Demo,         // the demo play screen (the app's own components)
};

struct ScreenEntry {
    Screen screen;
    const char* scene;  // the registered scene name
    const char* file;   // the content path of its scene file; null: built in code
};

inline constexpr ScreenEntry kScreens[] = {
    {Screen::Menu, "Menu", "scenes/Menu.scene.json"},
    {Screen::GamePlay, "GamePlay", "scenes/GamePlay.scene.json"},
    {Screen::Calibration, "Calibration", "scenes/Calibration.scene.json"},
    {Screen::Settings, "Settings", "scenes/Settings.scene.json"},
    {Screen::Problem, "Problem", nullptr},
    {Screen::Demo, "Demo", "scenes/demo.scene.json"},
};

constexpr const ScreenEntry& EntryOf(Screen screen) {
    for (const ScreenEntry& e : kScreens) {
        if (e.screen == screen)
            return e;
    }
    return kScreens[0];
}
constexpr const char* SceneName(Screen screen) {
    return EntryOf(screen).scene;
}
constexpr const char* SceneFile(Screen screen) {
    return EntryOf(screen).file;
}

// Whether this build registered the screen (a tool or a test may leave some out).
inline bool HasScreen(const engine::Engine& engine, Screen screen) {
    return engine.HasScene(SceneName(screen));
}
// Whether the screen is the one showing.
inline bool Showing(const engine::Engine& engine, Screen screen) {
    return engine.activeSceneName() == std::string_view(SceneName(screen));
}
// Opens the screen at the end of the frame (the engine logs a screen it does not have).
inline void Open(engine::Engine& engine, Screen screen) {
    engine.LoadScene(SceneName(screen));
}

}  // namespace play
