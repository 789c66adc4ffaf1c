// Running the play scene "GamePlay" on one song: in the window with touch, mouse and keys, or
// headless on a fixed frame time with the virtual audio device, pressed by autoplay or a touch
// file, with every state change as a JSON line; or the song menu "Menu" in front of it, which the
// game opens by default and which a headless run can drive to a song (MenuFlow.h).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace app {

// The content path of the play scene's file, without the pack folder.
inline constexpr const char* kGamePlaySceneFile = "scenes/GamePlay.scene.json";
inline constexpr const char* kGamePlayScene = "GamePlay";
inline constexpr const char* kMenuSceneFile = "scenes/Menu.scene.json";
inline constexpr const char* kMenuScene = "Menu";
// The calibration screen, and its file.
inline constexpr const char* kCalibrationSceneFile = "scenes/Calibration.scene.json";
inline constexpr const char* kCalibrationScene = "Calibration";
inline constexpr const char* kSettingsSceneFile = "scenes/Settings.scene.json";
inline constexpr const char* kSettingsScene = "Settings";

struct PlayOptions {
    std::string song = "tamberlo";  // song folder under songs/
    int diff = 1;                   // 0 easy, 1 normal, 2 hard
    bool headless = false;
    // The window prints the JSON lines too (headless always does).
    bool runLines = false;
    double fps = 60;          // headless frame rate (fixed frame time)
    std::string touchesFile;  // lane presses in chart-run's touch-file format
    bool autoplay = false;    // every player note pressed on time
    bool quitAfterResult = false;
    // Open the calibration screen instead of the play screen (window and screenshot only).
    bool calibrate = false;
    // Play this replay file back (its song, difficulty, timing and rate come from its head).
    std::string replayFile;
    // A practice run at this rate (0.75, 0.9 or 1); 0: an ordinary run.
    float practiceRate = 0;
    // Headless: stop after this many frames (0: no limit); from the menu without
    // quitAfterResult, this many frames after it is back on the menu.
    int64_t maxFrames = 0;
    // Headless: a song that neither ends nor is lost within this much game time has gone wrong
    // (the run fails). From the menu each song has it to itself.
    double songLimitSeconds = 60 * 60;
    // Start on the song menu; the panels' menu button comes back to it. Off: the play screen on
    // `song` at once, and the menu button ends the game.
    bool fromMenu = false;
    // From the menu: open the tab listing `song` at `diff`, scroll its cell into view and, with
    // a presser (autoplay, a touch file), tap it and play it.
    bool menuFlow = false;
    // The menu flow's extras (MenuFlow::Options): wait for the telemetry session before the
    // first tap; close a locked song's video early; take the win panel's first suggestion;
    // retry a loss up to `retries` times.
    double waitOnlineSeconds = 0;
    bool closeAdEarly = false;
    bool takeSuggestion = false;
    int retries = 0;
    // Headless from the menu: this many songs back to back (Soak.h) instead of one; 0: off.
    int64_t soak = 0;
    // The soak's frames run at most this many times faster than real time; 0: unpaced.
    double soakSpeed = 0;
    // The window.
    int windowWidth = 1280;
    int windowHeight = 720;
    bool uncapped = false;
    // Simulated safe-area insets, design pixels (left, right, top, bottom).
    float safeLeft = 0, safeRight = 0, safeTop = 0, safeBottom = 0;
    // Offscreen: render into this PNG and exit, at frame `screenshotFrame` or, for another
    // moment, at the first frame from it on where that moment shows (ScreenshotMoment.h).
    std::string screenshot;
    int64_t screenshotFrame = 60;
    std::string screenshotAt = "frame";
    // Font files the labels fall back on when the pack's font is missing (the error screen must
    // be readable).
    std::vector<std::string> fallbackFontFiles;
    // The persistent services (telemetry, push, the ad manager): called once the first scene is
    // built, in the window and in headless runs from the menu. Headless runs of the play screen
    // alone (tools, chart checks) start none.
    std::function<void()> startServices;
};

// Registers "GamePlay", built from its scene file at each load, and the components it names.
void RegisterGamePlayScene(engine::Engine& engine);
// Whether the last load of "GamePlay" built its file (false: missing or bad, and logged), and
// why not ("<file>: <where>: <why>").
bool GamePlaySceneLoaded();
const std::string& GamePlaySceneError();

// Registers "Menu", built from its scene file at each load; whether the last load built it.
void RegisterMenuScene(engine::Engine& engine);
bool MenuSceneLoaded();
const std::string& MenuSceneError();
// Registers "Calibration", built from its scene file at each load. False from
// CalibrationSceneLoaded() when the last load could not build it (logged).
void RegisterCalibrationScene(engine::Engine& engine);
bool CalibrationSceneLoaded();
// Registers the player-settings screen "Settings" (menu::SettingsScreen) the same way.
void RegisterSettingsScene(engine::Engine& engine);
bool SettingsSceneLoaded();

// Selects the song of the options: the catalogue's entry for that folder and difficulty when the
// pack lists one, else a plain entry with the chart's opponent (or "dad").
void SelectSong(const PlayOptions& options);

// Plays until the window closes or, headless, until the result (or the frame limit, or SIGINT or
// SIGTERM, which end a headless run after its frame as closing the window does). Returns the
// exit status: 0; 1 when the play scene cannot be built or the window cannot open; 2 when the
// song cannot be played or a touch file is refused. Each failure writes one line to `err` (the
// window shows it too until the player leaves). JSON lines go to `out` when headless, or in the
// window with `runLines`.
int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err);

// The game cannot start (its data folder cannot be used, or another game holds it): in the window
// the problem screen says `problem` until the player leaves, so a game started from the desktop
// is not silent about it; headless and offscreen nothing is shown. Returns 1, the exit status.
int ShowStartProblem(const PlayOptions& options, const std::string& problem, std::ostream& err);

}  // namespace app
