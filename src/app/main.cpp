// The game's entry point: the play screen on the selected song in a resizable window on the SDL
// backend, rendered offscreen to a PNG with --screenshot, or headless with --headless.
#include "app/PlayRun.h"

#include "platform/engine/Resources.h"
#include "platform/log.h"
#include "platform/services/desktop/DesktopServices.h"
#include "platform/settings.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace {

using namespace engine;

constexpr engine::CommandLine kCommandLine{
    .program = kGameProgram,
    .name = "game",
    .usage =
        "usage: game [--song FOLDER] [--diff 0|1|2] [--uncapped] [--window WxH]\n"
        "       game --headless [--song FOLDER] [--diff 0|1|2] [--fps F] [--autoplay | --touches "
        "FILE] [--quit-after-result] [--frames N]\n"
        "       game --screenshot FILE [--frame N] [--window WxH] [--song FOLDER]\n",
    .notes = "keys: D F J K or the arrows press the lanes, Escape pauses, F12 saves a screenshot\n"
             "exit status: 0, 1 when the game cannot start, 2 for a refused option or a song "
             "that cannot be played\n",
};

}  // namespace

int main(int argc, char** argv) {
    if (std::optional<int> exit =
            Settings::Shared().Load(kCommandLine, argc, argv, std::cout, std::cerr))
        return *exit;
    app::PlayOptions o;
    o.song = settings::song.Get();
    o.diff = static_cast<int>(settings::diff.Get());
    o.headless = settings::headless.Get();
    o.fps = settings::fps.Get();
    o.touchesFile = settings::touches.Get();
    o.autoplay = settings::autoplay.Get();
    o.quitAfterResult = settings::quitAfterResult.Get();
    // A run that quits at the result goes on until it shows, unless a limit is given.
    o.maxFrames = !o.quitAfterResult || settings::frames.IsSet() ? settings::frames.Get() : 0;
    o.uncapped = settings::uncapped.Get();
    o.screenshot = settings::screenshot.Get();
    o.screenshotFrame = settings::frame.Get();
    ParseWindowSize(settings::window.Get(), o.windowWidth, o.windowHeight);
    float insets[4] = {0, 0, 0, 0};
    ParseSafeArea(settings::safeArea.Get(), insets);
    o.safeLeft = insets[0];
    o.safeRight = insets[1];
    o.safeTop = insets[2];
    o.safeBottom = insets[3];
    if (o.headless && !o.screenshot.empty()) {
        std::cerr << "game: --headless and --screenshot cannot be used together; see game --help\n";
        return 2;
    }
    if (o.autoplay && !o.touchesFile.empty()) {
        std::cerr << "game: --autoplay and --touches cannot be used together; see game --help\n";
        return 2;
    }

    Log::OpenFile();
    if (o.headless) {
        // Standard output carries the JSON lines; the log goes to the error stream's side.
        Log::SetConsole(false);
    }
    // The desktop stands in for a phone's outside services. Nobody watches a headless run, so no
    // house ad may stop it.
    services::ServiceSet desktop = services::desktop::DesktopServices();
    if (o.headless)
        desktop.adMediation.reset();
    services::Install(std::move(desktop));
    // The pack built beside the program; GAME_CONTENT_DIR still points the game elsewhere.
    Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    if (!o.screenshot.empty()) {
        // Offscreen unless the caller chose another headless driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    return app::RunPlay(o, std::cout, std::cerr);
}
