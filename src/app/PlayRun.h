// What a run of the game is asked to be (PlayOptions, from the command line), and the steps the
// game object (Game.h) starts it with: the scenes built from their files, the first scene, the
// song chosen, the presser, a replay file read.
#pragma once

#include "play/Replay.h"
#include "play/Screens.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace app {

// The screens' scene names and files, from the one table (play/Screens.h).
inline constexpr const char* kGamePlaySceneFile = play::SceneFile(play::Screen::GamePlay);
inline constexpr const char* kGamePlayScene = play::SceneName(play::Screen::GamePlay);
inline constexpr const char* kMenuSceneFile = play::SceneFile(play::Screen::Menu);
inline constexpr const char* kMenuScene = play::SceneName(play::Screen::Menu);
inline constexpr const char* kCalibrationSceneFile = play::SceneFile(play::Screen::Calibration);
inline constexpr const char* kCalibrationScene = play::SceneName(play::Screen::Calibration);
inline constexpr const char* kSettingsSceneFile = play::SceneFile(play::Screen::Settings);
inline constexpr const char* kSettingsScene = play::SceneName(play::Screen::Settings);
inline constexpr const char* kProblemScene = play::SceneName(play::Screen::Problem);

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
    // Save the preference store as the game shuts down (the game program does; tests that run
    // songs in-process leave the store to what the screens saved).
    bool saveStoreOnShutdown = false;
};

// Registers the screen's scene, built from its file (play::kScreens) at each load.
void RegisterScreenFromFile(engine::Engine& engine, play::Screen screen);
// Whether the last load of the screen on this engine built its scene file (false: missing or
// bad, and logged), and why not ("<file>: <where>: <why>"); kept in the engine's session.
bool SceneLoaded(engine::Engine& engine, play::Screen screen);
const std::string& SceneError(engine::Engine& engine, play::Screen screen);

// Registers the play screen (play::Screen::GamePlay), built from its scene file at each load,
// and the components it names.
void RegisterGamePlayScene(engine::Engine& engine);
// Whether the last load of the play screen built its file (false: missing or bad, and logged), and
// why not ("<file>: <where>: <why>").
bool GamePlaySceneLoaded(engine::Engine& engine);
const std::string& GamePlaySceneError(engine::Engine& engine);

// Registers the song menu (play::Screen::Menu), built from its scene file at each load; whether
// the last load built it.
void RegisterMenuScene(engine::Engine& engine);
bool MenuSceneLoaded(engine::Engine& engine);
const std::string& MenuSceneError(engine::Engine& engine);
// Registers the calibration screen (play::Screen::Calibration), built from its scene file at
// each load. False from CalibrationSceneLoaded(engine) when the last load could not build it
// (logged).
void RegisterCalibrationScene(engine::Engine& engine);
bool CalibrationSceneLoaded(engine::Engine& engine);
const std::string& CalibrationSceneError(engine::Engine& engine);
// Registers the player-settings screen (play::Screen::Settings, menu::SettingsScreen) the same way.
void RegisterSettingsScene(engine::Engine& engine);
bool SettingsSceneLoaded(engine::Engine& engine);

// Selects the song of the options: the catalogue's entry for that folder and difficulty when the
// pack lists one, else a plain entry with the chart's opponent (or "dad").
// The play request the options make: an ordinary run, a practice run at their rate, or `replay`
// played back (play::PlayRequest), prepared for the next load of the play screen.
void SelectSong(engine::Engine& engine, const PlayOptions& options,
                std::optional<play::Replay> replay = std::nullopt);

// The empty scene the error screen is built in.
void RegisterProblemScene(engine::Engine& engine);
// Without the menu in front (a song from the command line): a stand-in for the menu that sets
// `requested` when the play screen leaves for it, which ends the game.
void RegisterMenuStandIn(engine::Engine& engine, bool& requested);

// The first scene of a run: the song menu, or the play screen on the options' song. False (the
// problem written to `err`) when its file cannot be built.
bool LoadFirstScene(engine::Engine& engine, const PlayOptions& options, std::ostream& err,
                    std::optional<play::Replay> replay = std::nullopt);

// Presses the lanes for the options: autoplay, a touch file, or nothing (a player). Kept across
// scene loads, so a song picked again from the win panel is pressed too. False (one line to
// `err`) for a touch file that cannot be used.
bool AddPresser(engine::Engine& engine, const PlayOptions& options, std::ostream& err);

// Reads a replay file for --replay into `chosen`: its head chooses the song and difficulty
// (written into `options`); the game hands it to the play screen's first song start. False, with
// one line naming the file, for a file that cannot be read or is no replay.
bool ReadReplay(PlayOptions& options, play::Replay& chosen, std::ostream& err);

// The game cannot start (its data folder cannot be used, or another game holds it): in the window
// the problem screen says `problem` until the player leaves, so a game started from the desktop
// is not silent about it; headless and offscreen nothing is shown. Returns 1, the exit status.
int ShowStartProblem(const PlayOptions& options, const std::string& problem, std::ostream& err);

}  // namespace app
