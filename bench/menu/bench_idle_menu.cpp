// The song menu left alone, as a player leaves it on screen: the pack's menu scene in a 1280x720
// window drawn by the software renderer, its frames paced at 60 a second, for some seconds after
// the last touch. Prints the share of one core the process used (all its threads), with the
// menu's idle drawing on (as it ships) and off (every frame drawn), offscreen and, when a display
// is there (DISPLAY set, for example under xvfb-run), in a real window. Budget: 10 % of a core
// with idle drawing on.
#include "app/PlayRun.h"

#include "platform/audio.h"
#include "platform/engine/DataPath.h"
#include "platform/engine/Resources.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/sdl/SdlApp.h"
#include "platform/services.h"
#include "platform/services/desktop/DesktopServices.h"

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kBudgetShare = 0.10;
constexpr double kSeconds = 6;         // measured, after the settling below
constexpr double kSettleSeconds = 2;   // the menu's load and the idle delay
constexpr double kFrameSeconds = 1.0 / 60;

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Outcome {
    bool ok = false;
    double share = 0;   // of one core
    double drawnPerSecond = 0;
    std::string error;
};

// The menu in a window of the driver SDL picks (offscreen or the display's), left alone.
Outcome Idle(bool idleDrawing) {
    Outcome out;
    engine::Engine engine;
    engine::SdlAppOptions o;
    o.windowWidth = 1280;
    o.windowHeight = 720;
    o.fillWindow = true;
    o.vsync = false;  // paced below, at the display's usual 60 Hz
    o.software = true;
    auto window = std::make_unique<engine::SdlApp>(engine, o);
    if (!window->ok()) {
        out.error = window->error();
        return out;
    }
    auto audio = engine::AudioSystem::CreateVirtual();
    audio->AttachTo(engine);
    services::AttachTo(engine);
    app::RegisterMenuScene(engine);
    engine.RegisterScene("GamePlay", [](engine::Engine&) {});
    engine.RegisterScene("Settings", [](engine::Engine&) {});
    if (!engine.LoadSceneImmediately(app::kMenuScene)) {
        out.error = "the menu scene cannot be loaded";
        audio->Detach();
        return out;
    }
    if (!idleDrawing) {
        if (auto* idle = engine.FindObjectOfType<engine::IdleDrawing>())
            idle->SetEnabled(false);
    }
    auto run = [&](double seconds) {
        const auto start = Clock::now();
        auto next = start;
        while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
            window->RunFrame(kFrameSeconds);
            next += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(kFrameSeconds));
            std::this_thread::sleep_until(next);
        }
    };
    run(kSettleSeconds);
    const int64_t drawnBefore = window->framesDrawn();
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = Clock::now();
    run(kSeconds);
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    out.share = (ProcessCpuSeconds() - cpuBefore) / wall;
    out.drawnPerSecond = static_cast<double>(window->framesDrawn() - drawnBefore) / wall;
    out.ok = true;
    audio->Detach();
    window.reset();
    return out;
}

void Report(const char* where) {
    for (bool idle : {true, false}) {
        const Outcome r = Idle(idle);
        if (!r.ok) {
            fmt::print("idle menu, {}, idle drawing {}: could not run: {}\n", where,
                       idle ? "on" : "off", r.error);
            continue;
        }
        fmt::print("idle menu, {}, idle drawing {}: {:.1f} % of a core, {:.1f} frames drawn a "
                   "second{}\n",
                   where, idle ? "on" : "off", r.share * 100, r.drawnPerSecond,
                   idle ? fmt::format(" (budget {:.0f} %: {})", kBudgetShare * 100,
                                      r.share <= kBudgetShare ? "within budget" : "OVER BUDGET")
                        : std::string(" (for comparison)"));
    }
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    const fs::path data = fs::temp_directory_path() / fmt::format("bench-idle-menu-{}", getpid());
    fs::remove_all(data);
    engine::SetDataPath(data);
    engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    services::Install(services::desktop::DesktopServices());

    const char* display = std::getenv("DISPLAY");
    const std::string shown = display ? display : "";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Report("offscreen");
    if (!shown.empty()) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        Report(fmt::format("in a window on {}", shown).c_str());
    } else {
        fmt::print("idle menu, in a window: no display (DISPLAY unset); run it under xvfb-run "
                   "to measure one\n");
    }
    fs::remove_all(data);
    return 0;
}
