// The desktop hosts: the window's paced loop, the offscreen and headless loops, and the signals
// that end a headless run.
#include "automation/Run.h"

#include "automation/RunDrivers.h"

#include "app/Game.h"

#include "platform/engine/Engine.h"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

namespace automation {
namespace {

// SIGINT and SIGTERM end a headless run after the frame under way, as closing the window ends
// the game there: the engine goes down in order, the telemetry flushes and the store is saved.
// A signal handler can only reach a flag of the process's own.
volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void RequestStop(int) {
    g_stopRequested = 1;
}

class StopOnSignals {
  public:
    StopOnSignals() {
        g_stopRequested = 0;
        struct sigaction action {};
        action.sa_handler = RequestStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopOnSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

  private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// Fixed frames as fast as the machine runs them; the soak's, at most `soakSpeed` times faster
// than real time.
void RunHeadlessHost(app::Game& game) {
    const app::PlayOptions& o = game.options();
    const auto started = std::chrono::steady_clock::now();
    while (game.Frame(1.0 / o.fps)) {
        if (o.soak <= 0 || o.soakSpeed <= 0)
            continue;
        // Paced against the start, so a slow frame is made up by the next ones.
        const auto frame = game.engine().time().frameCount;
        const auto due =
            started +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(static_cast<double>(frame) / o.fps / o.soakSpeed));
        if (due > std::chrono::steady_clock::now() + std::chrono::milliseconds(2))
            std::this_thread::sleep_until(due);
    }
}

}  // namespace

int RunPlay(const app::PlayOptions& options, std::ostream& out, std::ostream& err) {
    // For the whole run, its end included: a signal while the engine goes down changes nothing.
    std::optional<StopOnSignals> signals;
    if (options.headless)
        signals.emplace();
    app::Game game(options, out, err);
    game.SetDriver(MakeRunDriver(game));
    game.SetStopCheck([] { return g_stopRequested != 0; });
    if (game.Start()) {
        switch (game.mode()) {
            case app::Game::Mode::Headless:
                RunHeadlessHost(game);
                break;
            case app::Game::Mode::Offscreen:
                app::HostOffscreen(game, *game.window());
                break;
            case app::Game::Mode::Window:
                // The display (or the limiter) paces the frames; in the browser, the page's
                // animation frame, which shuts the game down itself.
                app::HostInWindow(game, *game.window());
                break;
        }
    }
    return game.Shutdown();
}

}  // namespace automation
