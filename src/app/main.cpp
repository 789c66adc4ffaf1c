// The game's entry point: the demo scene in a resizable window on the SDL backend, rendered
// offscreen to a PNG with --screenshot, or the headless demo with --headless.
#include "app/DemoPulse.h"
#include "app/DemoScene.h"
#include "app/ErrorScreen.h"
#include "app/SaveOnPause.h"
#include "platform/audio.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlAssets.h"
#include "platform/services/desktop/DesktopServices.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "push/PushServiceInitialize.h"
#include "telemetry/NetMonobehavior.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace engine;

constexpr engine::CommandLine kCommandLine{
    .program = kGameProgram,
    .name = "game",
    .usage =
        "usage: game [--uncapped] [--window WxH]\n"
        "       game --screenshot FILE [--frame N] [--window WxH]\n"
        "       game --headless [--frames N] [--fps F]\n",
    .notes =
        "keys: D F J K or the arrows press the lanes, Escape pauses, F12 saves a screenshot,\n"
        "      Ctrl+Q (or closing the window) quits\n",
};

int RunHeadless(long frames, double fps) {
    Log::Info("Running the headless demo scene");
    Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    // Pictures and fonts load as in the window, so the scene file builds the same; nothing draws.
    SdlAssets::RegisterLoaders();
    Engine engine;
    app::InstallSaveOnPause(engine);
    // Mixed on frame time, so the song runs as fast as the frames do.
    std::unique_ptr<AudioSystem> audio = AudioSystem::CreateVirtual();
    audio->AttachTo(engine);
    services::AttachTo(engine);
    app::RegisterDemoScene(engine);
    engine.LoadSceneImmediately("Demo");
    // A run of an empty scene is no run of the demo: tell the caller.
    if (!app::DemoSceneLoaded())
        return 1;
    HeadlessRunner runner(engine, 1.0 / fps);
    runner.RunFrames(frames);
    auto* pulse = engine.FindObjectOfType<app::DemoPulse>();
    Log::Info("Demo scene ran {} frames ({:.2f} s of game time): {} half-beats", frames,
              Time::timeAsDouble(), pulse ? pulse->beats : 0);
    return 0;
}

// A window needs a display server to open on. Without one SDL falls back to a driver that draws
// nowhere, and the game would run unseen; a driver chosen by hand (SDL_VIDEODRIVER) is trusted.
bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::optional<int> exit =
            Settings::Shared().Load(kCommandLine, argc, argv, std::cout, std::cerr))
        return *exit;
    const long frames = static_cast<long>(settings::frames.Get());
    const long shotFrame = static_cast<long>(settings::frame.Get());
    const double fps = settings::fps.Get();
    const bool headless = settings::headless.Get();
    const bool uncapped = settings::uncapped.Get();
    const std::string screenshot = settings::screenshot.Get();
    SdlAppOptions options;
    ParseWindowSize(settings::window.Get(), options.windowWidth, options.windowHeight);
    if (headless && !screenshot.empty()) {
        std::cerr << "game: --headless and --screenshot cannot be used together; see game --help\n";
        return 2;
    }

    Log::OpenFile();
    // The desktop stands in for a phone's outside services.
    services::Install(services::desktop::DesktopServices());
    if (headless)
        return RunHeadless(frames, fps);

    // The pack built beside the program; GAME_CONTENT_DIR still points the game elsewhere.
    Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    if (!screenshot.empty() && std::filesystem::is_directory(screenshot)) {
        std::cerr << "game: --screenshot " << screenshot
                  << " is a folder; give the PNG file to write\n";
        return 2;
    }
    if (screenshot.empty() && !DisplayAvailable()) {
        std::cerr << "game: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY "
                     "is set); run it in a desktop session, or use --screenshot FILE or "
                     "--headless to run without a window\n";
        return 1;
    }
    if (!screenshot.empty()) {
        // Offscreen unless the caller chose another headless driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        options.hidden = true;
        options.vsync = false;
    }
    options.vsync = options.vsync && !uncapped;
    options.title = "Rhythm";
    // Labels need a font even when the pack is missing: the error screen must be readable.
    options.fallbackFontFiles = {GAME_CONTENT_PACK_DIR "/fonts/DejaVuSans.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

    Engine engine;
    app::InstallSaveOnPause(engine);
    SdlApp app(engine, options);
    if (!app.ok()) {
        Log::Error("{}", app.error());
        return 1;
    }
    // Screenshots take the virtual device: the same picture needs no sound card.
    std::unique_ptr<AudioSystem> audio =
        screenshot.empty() ? AudioSystem::CreateForDevice() : AudioSystem::CreateVirtual();
    audio->AttachTo(engine);
    services::AttachTo(engine);
    app::RegisterDemoScene(engine);
    engine.LoadSceneImmediately("Demo");
    // A picture of an empty screen is no screenshot of the demo: tell the caller.
    if (!screenshot.empty() && !app::DemoSceneLoaded())
        return 1;
    if (!app::DemoSceneLoaded()) {
        // The window says what is wrong until the player leaves; the run still failed.
        app::ShowErrorScreen(engine, app::DemoSceneError(), [&app] { app.Quit(); });
        app.Run();
        return 1;
    }

    if (!screenshot.empty()) {
        // Fixed steps, so the same frame number gives the same picture on every machine.
        for (long f = 1; f <= shotFrame; ++f) {
            if (f == shotFrame)
                app.RequestCapture(screenshot);
            app.RunFrame(1.0 / 60.0);
        }
        return app.captureSaved() ? 0 : 1;
    }
    // The telemetry starts with the game and outlives its scenes; when the engine goes down it
    // lets what was already sent reach the server.
    telemetry::NetMonobehavior::Instance();
    // Push messaging too: its dependency check, then the topics and the inbox.
    push::PushServiceInitialize::Instance();
    app.Run();
    // Identity, remote configuration and the subscribed topics were written to the store without
    // a save of their own.
    PreferenceStore::Save();
    return 0;
}
