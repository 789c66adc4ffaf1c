// The game's entry point: the demo scene in a resizable window on the SDL backend, rendered
// offscreen to a PNG with --screenshot, or the headless demo with --headless.
#include "app/DemoPulse.h"
#include "app/DemoScene.h"
#include "app/SaveOnPause.h"
#include "platform/audio.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlAssets.h"
#include "platform/time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace engine;

int Usage() {
    std::printf(
        "usage: game [--uncapped] [--window WxH]\n"
        "       game --screenshot FILE [--frame N] [--window WxH]\n"
        "       game --headless [--frames N] [--fps F]\n"
        "  --uncapped         draw as fast as possible instead of following the display (vsync)\n"
        "  --window WxH       window size in pixels (default 1280x720; the picture letterboxes)\n"
        "  --screenshot FILE  render offscreen, write frame N (default 60) as a PNG, exit\n"
        "  --headless         run the demo without a window for N frames (default 300)\n"
        "keys: D F J K or the arrows press the lanes, Escape pauses, F12 saves a screenshot\n");
    return 2;
}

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

bool ParseSize(const char* text, int& w, int& h) {
    return std::sscanf(text, "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 16384 &&
           h <= 16384;
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 300;
    long shotFrame = 60;
    double fps = 60;
    bool headless = false;
    bool uncapped = false;
    std::string screenshot;
    SdlAppOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        bool more = i + 1 < argc;
        if (!std::strcmp(a, "--headless")) {
            headless = true;
        } else if (!std::strcmp(a, "--frames") && more) {
            frames = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(a, "--fps") && more) {
            fps = std::strtod(argv[++i], nullptr);
        } else if (!std::strcmp(a, "--uncapped")) {
            uncapped = true;
        } else if (!std::strcmp(a, "--screenshot") && more) {
            screenshot = argv[++i];
        } else if (!std::strcmp(a, "--frame") && more) {
            shotFrame = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(a, "--window") && more) {
            if (!ParseSize(argv[++i], options.windowWidth, options.windowHeight))
                return Usage();
        } else {
            return Usage();
        }
    }
    if (frames <= 0 || fps <= 0 || shotFrame <= 0 || (headless && !screenshot.empty()))
        return Usage();

    Log::OpenFile();
    if (headless)
        return RunHeadless(frames, fps);

    // The pack built beside the program; GAME_CONTENT_DIR still points the game elsewhere.
    Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    if (!screenshot.empty()) {
        // Offscreen unless the caller chose another headless driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        options.hidden = true;
        options.vsync = false;
    }
    options.vsync = options.vsync && !uncapped;
    options.title = "Rhythm";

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
    app::RegisterDemoScene(engine);
    engine.LoadSceneImmediately("Demo");

    if (!screenshot.empty()) {
        // A picture of an empty screen is no screenshot of the demo: tell the caller.
        if (!app::DemoSceneLoaded())
            return 1;
        // Fixed steps, so the same frame number gives the same picture on every machine.
        for (long f = 1; f <= shotFrame; ++f) {
            if (f == shotFrame)
                app.RequestCapture(screenshot);
            app.RunFrame(1.0 / 60.0);
        }
        return app.capture().empty() ? 1 : 0;
    }
    app.Run();
    return 0;
}
