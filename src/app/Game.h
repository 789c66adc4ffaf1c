// The game as one object that a host drives: built from the options (the command line, the
// settings), started once, then stepped one Frame() at a time (which never waits), paused and
// resumed while the host is in the background, and shut down (the store saved, the engine
// stopped) when the host goes away.
#pragma once

#include "app/GameWindow.h"
#include "app/PlayRun.h"

#include "platform/engine/HostedGame.h"
#include "play/PlayHandoffs.h"
#include "play/Replay.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class AudioSystem;
class Engine;
class HeadlessRunner;
}  // namespace engine

namespace app {

class Game;

// Puts the engine's session back as a new run has it: every part dropped (the practice choice,
// the chosen replay, where calibration returns, the scene files' states), and the statics the
// game keeps by design that carry a run's state back at their start: the selected song and its
// unplayable note, the song clock, the note views' top layer. The catalogue's tabs stay: the
// menu reads the catalogue again at each load.
void ResetSession(engine::Engine& engine);

// What the song under way has come to, for whoever watches the run: filled in by the play
// screen's hand-offs.
struct SongWatch : play::PlayHandoff {
    bool resultShown = false;
    // The frame the song under way started at; -1 before the first.
    int64_t songStartFrame = -1;
    // Why the song picked last cannot be played; empty when it can.
    std::string unavailable;

    void SongStart(play::SceneProcess&) override;
    void StateChanged(play::SceneProcess&, int state) override;
    void SongUnavailable(play::SceneProcess&, const std::string& message) override;
};

// Drives or watches a game that no player plays (or that a tool follows): the headless runs'
// ends, the menu flow, the soak, the screenshot moments, the JSON lines. The game calls it at
// each step; it lives in the automation library, which the game's own code never names.
class GameDriver {
  public:
    virtual ~GameDriver() = default;
    // The scenes are registered, the first is not loaded yet (hand-offs registered here are
    // called after the game's own).
    virtual void BeforeFirstScene(Game&) {}
    // The first scene is up, its presser and the services in place.
    virtual void Started(Game&) {}
    // Before each frame, and after it: an exit status ends the run there.
    virtual std::optional<int> BeforeFrame(Game&) { return std::nullopt; }
    virtual std::optional<int> AfterFrame(Game&) { return std::nullopt; }
    // The run is over: the last word on the exit status (the window's own end, which no check
    // above made), before the engine goes down.
    virtual int Finished(Game&, int status) { return status; }
};

class Game final : public engine::HostedGame {
  public:
    enum class Mode {
        Window,     // a window on screen, frames paced by the host
        Offscreen,  // a hidden window, fixed 1/60 s frames, for a screenshot
        Headless,   // no window, the virtual audio device, fixed 1/fps frames
    };

    // JSON lines go to `out`, problems (one line each) to `err`.
    Game(PlayOptions options, std::ostream& out, std::ostream& err);
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Before Start: who drives or watches the run (none: a player plays it).
    void SetDriver(std::unique_ptr<GameDriver> driver) { driver_ = std::move(driver); }

    // engine::HostedGame. Start: the engine, the window or the virtual device, the scenes, the
    // first scene, the presser and the services; false when there is nothing to step (status()
    // says why). Frame: one frame of the mode's own length for the fixed modes, `realDelta` in
    // the window; false once the run is over. Shutdown: stops everything, saves the store when
    // the options say so, and returns the exit status.
    bool Start() override;
    bool Frame(double realDelta) override;
    void Pause() override;
    void Resume() override;
    int Shutdown() override;

    // Ends the run after the frame under way (the window as if it had been closed).
    void RequestStop();
    // Whether a stop was asked for, by RequestStop or by the host's own check (a signal).
    bool stopRequested() const;
    void SetStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }

    Mode mode() const { return mode_; }
    const PlayOptions& options() const { return options_; }
    std::ostream& out() const { return out_; }
    std::ostream& err() const { return err_; }
    engine::Engine& engine() { return *engine_; }
    // The window (Window and Offscreen modes; null headless or before Start).
    GameWindow* window() { return window_.get(); }
    SongWatch& watch() { return watch_; }
    // Without the menu in front, the play screen asked for it: the game is over.
    bool menuRequested() const { return menuRequested_; }
    int status() const { return status_; }
    bool over() const { return over_; }

  private:
    // Whether the menu scene is the real one (from the menu, or in a window the game cannot
    // end), not a stand-in that ends the run.
    bool HasRealMenu() const {
        return options_.fromMenu || (mode_ == Mode::Window && !kWindowCanEndTheGame);
    }
    bool StartHeadless();
    bool StartWindow();
    bool OpenFirstScene();
    void ShowProblem(const std::string& problem);
    void RegisterScenes();
    void End(int status);

    PlayOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    Mode mode_;
    std::unique_ptr<GameDriver> driver_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<GameWindow> window_;
    std::unique_ptr<engine::AudioSystem> audio_;
    std::unique_ptr<engine::HeadlessRunner> runner_;
    SongWatch watch_;
    std::optional<play::PlayHandoffs::Registration> watchRegistration_;
    // The replay file's presses, until the engine's session takes them.
    std::optional<play::Replay> replay_;
    std::function<bool()> stopCheck_;
    bool stopAsked_ = false;
    bool menuRequested_ = false;
    bool started_ = false;
    bool over_ = false;
    bool shutDown_ = false;
    // Showing why the game cannot go on, until the player leaves (the run has failed).
    bool showingProblem_ = false;
    int status_ = 0;
};

}  // namespace app
