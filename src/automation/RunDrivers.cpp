// The run drivers: the JSON lines, and when each kind of run ends and with what status.
#include "automation/RunDrivers.h"

#include "automation/MenuFlow.h"
#include "automation/ScreenshotMoment.h"
#include "automation/Soak.h"

#include "catalogue/MenuLoadSong.h"
#include "play/NoteReader.h"
#include "play/PlayHandoffs.h"
#include "play/SceneProcess.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/json.h"

#include <optional>
#include <ostream>
#include <string>

namespace automation {
namespace {

using app::Game;

// Follows the song for the command line: a JSON line per state change and per result, and the
// menu flow's or the soak's cue when a song starts and when its result shows.
class RunReporter : public play::PlayHandoff {
  public:
    std::ostream* out = nullptr;
    std::string song;
    int diff = 1;
    int stars = 0;  // of the last win; 0 for a loss
    MenuFlow* flow = nullptr;
    Soak* soak = nullptr;

    void SongStart(play::SceneProcess&) override {
        stars = 0;
        if (soak)
            soak->SongStarted();
        else if (flow)
            flow->SongStarted();
    }
    void WinSteps(play::SceneProcess&, const catalogue::MenuSong*, int won) override {
        // (A replay makes none: its stars are read off the screen.)
        stars = won;
    }

    void StateChanged(play::SceneProcess& screen, int state) override {
        const auto s = static_cast<play::GAMESTATE>(state);
        if (out) {
            nlohmann::ordered_json line = {{"event", "state"},
                                           {"state", play::GameStateName(s)},
                                           {"frame", engine::Time::frameCount()},
                                           {"songTime", play::NoteReader::SongTime},
                                           {"score", screen.scorePoints()},
                                           {"combo", screen.comboCount()},
                                           {"correct", screen.correctCount()},
                                           {"loss", screen.lossCount()}};
            // Flushed, as the result is: a tool follows the run while it goes on (the window's
            // too, with --run-lines).
            *out << line.dump() << '\n';
            out->flush();
        }
        if (s == play::GAMESTATE::WIN || s == play::GAMESTATE::FAIL) {
            if (out) {
                nlohmann::ordered_json line = {
                    {"event", "result"},
                    {"state", play::GameStateName(s)},
                    {"score", screen.scorePoints()},
                    {"correct", screen.correctCount()},
                    {"loss", screen.lossCount()},
                    {"song", screen.song() ? screen.song()->song : song},
                    {"diff", screen.song() ? screen.song()->diff : diff},
                    {"stars", s != play::GAMESTATE::WIN ? 0
                              : screen.replaying()      ? screen.CalculateStars()
                                                        : stars}};
                // Only a practice run says so: an ordinary run's line is as it always was.
                if (screen.practice())
                    line["practice"] = screen.practiceRate();
                if (screen.replaying())
                    line["replay"] = true;
                *out << line.dump() << '\n';
                out->flush();
            }
            if (soak)
                soak->ResultShown(s == play::GAMESTATE::WIN);
            else if (flow)
                flow->ResultShown(s == play::GAMESTATE::WIN);
        }
    }
};

std::unique_ptr<MenuFlow> StartMenuFlow(engine::Engine& engine, const app::PlayOptions& o,
                                        std::ostream* out) {
    if (!o.fromMenu || !o.menuFlow)
        return nullptr;
    MenuFlow::Options f;
    f.song = o.song;
    f.diff = o.diff;
    // Closing a video early needs no presser: nothing is meant to play.
    f.play = o.autoplay || !o.touchesFile.empty() || o.closeAdEarly;
    // A picture of the result panel waits there for it.
    f.backToMenu =
        !o.quitAfterResult &&
        !(!o.screenshot.empty() && ShotMomentFromName(o.screenshotAt) == ShotMoment::Result);
    f.waitOnlineSeconds = o.waitOnlineSeconds;
    f.closeAdEarly = o.closeAdEarly;
    f.takeSuggestion = o.takeSuggestion;
    f.retries = o.retries;
    return std::make_unique<MenuFlow>(engine, f, out);
}

// What every driver holds: the reporter, registered after the game's own watch, and the menu
// flow once the first scene is up.
class DriverBase : public app::GameDriver {
  public:
    explicit DriverBase(bool lines) : lines_(lines) {}

    void BeforeFirstScene(Game& game) override {
        if (lines_)
            reporter_.out = &game.out();
        reporter_.song = game.options().song;
        reporter_.diff = game.options().diff;
        registration_ = play::PlayHandoffs::Add(&reporter_);
    }
    int Finished(Game&, int status) override {
        reporter_.flow = nullptr;
        reporter_.soak = nullptr;
        flow_.reset();
        soak_.reset();
        return status;
    }

  protected:
    void StartFlow(Game& game, std::ostream* out) {
        flow_ = StartMenuFlow(game.engine(), game.options(), out);
        reporter_.flow = flow_.get();
    }
    // The menu flow's failure as the run reports it: one line, and status 2 when the command
    // line asked for the impossible.
    int FlowFailure(Game& game) const {
        game.err() << (flow_->badArgument() ? "game: " : "") << flow_->error() << '\n';
        return flow_->badArgument() ? 2 : 1;
    }

    bool lines_;
    RunReporter reporter_;
    play::PlayHandoffs::Registration registration_;
    std::unique_ptr<MenuFlow> flow_;
    std::unique_ptr<Soak> soak_;
};

// Headless: ends at the result, after the frame limit, on a stop, or when the song is stuck.
class HeadlessDriver final : public DriverBase {
  public:
    HeadlessDriver() : DriverBase(true) {}

    void Started(Game& game) override {
        const app::PlayOptions& o = game.options();
        StartFlow(game, &game.out());
        if (o.soak > 0) {
            soak_ = std::make_unique<Soak>(game.engine(), o.soak, game.out());
            reporter_.soak = soak_.get();
        }
        limit_ = static_cast<int64_t>(o.songLimitSeconds * o.fps);
    }

    std::optional<int> AfterFrame(Game& game) override {
        const app::PlayOptions& o = game.options();
        const app::SongWatch& watch = game.watch();
        const int64_t frame = game.engine().time().frameCount;
        if (soak_) {
            // A song that cannot be played is a fault of the pack the soak plays.
            if (!watch.unavailable.empty()) {
                game.err() << watch.unavailable << '\n';
                return 1;
            }
            soak_->AfterFrame();
            if (soak_->failed()) {
                game.err() << soak_->error() << '\n';
                return 1;
            }
            if (soak_->done() || game.stopRequested())
                return 0;
            return std::nullopt;
        }
        if (!watch.unavailable.empty()) {
            game.err() << watch.unavailable << '\n';
            return 2;
        }
        if (flow_ && flow_->failed())
            return FlowFailure(game);
        if (game.menuRequested() || game.stopRequested())
            return 0;
        if (watch.resultShown && o.quitAfterResult && (!flow_ || flow_->finalResult()))
            return 0;
        if (o.fromMenu) {
            // From the menu the frames count once it is where it stays: back on the menu after
            // the song, at the song's cell when nothing plays it, or from the start when no song
            // was asked for.
            const bool settled = !flow_ || flow_->done();
            const int64_t since = flow_ ? flow_->doneFrame() : 0;
            if (settled && flow_ && o.quitAfterResult)
                return 0;  // nothing will play
            if (settled && (!o.quitAfterResult || !flow_) && o.maxFrames > 0 &&
                frame - since >= o.maxFrames)
                return 0;
            if (!settled && o.quitAfterResult && o.maxFrames > 0 && frame >= o.maxFrames)
                return 0;
        } else if (o.maxFrames > 0 && frame >= o.maxFrames) {
            return 0;
        }
        // Each song from the menu gets the limit to itself: the frames on the menu and the
        // songs before it do not count (its own --frames bounds a stay on the menu).
        const bool songStuck = o.fromMenu ? watch.songStartFrame >= 0 && !watch.resultShown &&
                                                frame - watch.songStartFrame >= limit_
                                          : o.maxFrames == 0 && frame >= limit_;
        if (songStuck) {
            game.err() << "The song neither ended nor was lost within " << o.songLimitSeconds
                       << " s of game time\n";
            return 1;
        }
        return std::nullopt;
    }

  private:
    int64_t limit_ = 0;
};

// The window: the lines with --run-lines, the menu flow, and the end at the result.
class WindowDriver final : public DriverBase {
  public:
    explicit WindowDriver(bool lines) : DriverBase(lines) {}

    // With --run-lines the window prints the menu flow's lines too, as a headless run does.
    void Started(Game& game) override { StartFlow(game, lines_ ? &game.out() : nullptr); }

    std::optional<int> AfterFrame(Game& game) override {
        // The game shows the problem of a song that cannot be played until the player leaves.
        if (!game.watch().unavailable.empty())
            return std::nullopt;
        if (flow_ && flow_->failed() && !flowReported_) {
            flowReported_ = true;
            game.err() << flow_->error() << '\n';
        }
        if (game.watch().resultShown && game.options().quitAfterResult &&
            (!flow_ || flow_->finalResult()))
            game.window()->Quit();
        return std::nullopt;
    }

  private:
    bool flowReported_ = false;
};

// Offscreen: saves the frame of its moment and ends, or fails when the moment cannot come.
class ShotDriver final : public DriverBase {
  public:
    explicit ShotDriver(bool lines) : DriverBase(lines) {}

    void Started(Game& game) override {
        // The menu flow, when asked for, drives the menu as in the window, so a moment after a
        // tap (a locked song's video) can be shot too.
        StartFlow(game, nullptr);
        const app::PlayOptions& o = game.options();
        moment_ = ShotMomentFromName(o.screenshotAt);
        shotWatch_.emplace(moment_, o.screenshotFrame);
        limit_ = static_cast<int64_t>(o.songLimitSeconds * 60);
    }

    std::optional<int> BeforeFrame(Game& game) override {
        if (!game.watch().unavailable.empty())
            return Verdict(game);
        now_ = shotWatch_->Reached(game.engine(), frame_ - 1, game.watch().resultShown, !flow_);
        if (!shotWatch_->missed().empty() || (flow_ && flow_->failed()) || frame_ > limit_)
            return Verdict(game);
        if (now_)
            game.window()->RequestCapture(game.options().screenshot);
        return std::nullopt;
    }

    std::optional<int> AfterFrame(Game& game) override {
        if (now_) {
            saved_ = true;
            return Verdict(game);
        }
        ++frame_;
        return std::nullopt;
    }

  private:
    int Verdict(Game& game) const {
        if (!game.watch().unavailable.empty()) {
            game.err() << game.watch().unavailable << '\n';
            return 2;
        }
        if (flow_ && flow_->failed())
            return FlowFailure(game);
        if (!saved_) {
            game.err() << "game: --screenshot-at " << ShotMomentName(moment_) << ": "
                       << (shotWatch_->missed().empty() ? "the moment did not come within " +
                                                              std::to_string(limit_) + " frames"
                                                        : shotWatch_->missed())
                       << '\n';
            return 1;
        }
        return game.window()->captureSaved() ? 0 : 1;
    }

    ShotMoment moment_ = ShotMoment::Frame;
    std::optional<ShotMomentWatch> shotWatch_;
    int64_t limit_ = 0;
    int64_t frame_ = 1;
    bool now_ = false;
    bool saved_ = false;
};

}  // namespace

std::unique_ptr<app::GameDriver> MakeRunDriver(const app::Game& game) {
    switch (game.mode()) {
        case Game::Mode::Headless:
            return std::make_unique<HeadlessDriver>();
        case Game::Mode::Offscreen:
            return std::make_unique<ShotDriver>(game.options().runLines);
        case Game::Mode::Window:
            break;
    }
    return std::make_unique<WindowDriver>(game.options().runLines);
}

}  // namespace automation
