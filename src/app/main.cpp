// The game's entry point: the song menu (or, given a song, the play screen on it) in a resizable
// window on the SDL backend, rendered offscreen to a PNG with --screenshot, or headless with
// --headless.
#include "app/PlayRun.h"
#include "automation/Run.h"

#include "ads/AdMediationManager.h"
#include "play/NoteReader.h"
#include "push/PushServiceInitialize.h"
#include "telemetry/NetMonobehavior.h"

#include "platform/audio.h"
#include "platform/data_path.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/services/desktop/DesktopAdMediation.h"
#include "platform/services/desktop/DesktopServices.h"
#include "platform/settings.h"
#if defined(__EMSCRIPTEN__)
#include "platform/web/WebContent.h"
#include "platform/web/WebServices.h"
#endif

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace engine;

constexpr engine::CommandLine kCommandLine{
    .program = kGameProgram,
    .name = "game",
    .usage =
        "usage: game [--song FOLDER] [--diff 0|1|2] [--uncapped] [--window WxH] [--safe-area "
        "L,R,T,B] [--run-lines]\n"
        "       game --headless [--song FOLDER] [--diff 0|1|2] [--fps F] [--autoplay | --touches "
        "FILE] [--quit-after-result] [--frames N]\n"
        "       game --headless --from-menu [--song FOLDER --diff 0|1|2 --autoplay | --touches "
        "FILE | --close-ad-early] [--take-suggestion] [--retries N] [--wait-online SECONDS] "
        "[--quit-after-result] [--frames N]\n"
        "       game --headless --soak SONGS [--soak-speed X] [--fps F] [--telemetry-url URL]\n"
        "       game --screenshot FILE [--frame N] [--screenshot-at frame|busy|result|ad] "
        "[--window WxH] [--song FOLDER] [--from-menu] [--autoplay]\n"
        "       game --calibrate [--window WxH]   (the calibration screen)\n"
        "       game --replay FILE [--headless [--fps F] --quit-after-result]   (play a saved "
        "replay back)\n"
        "       game --practice 0.75|0.9|1.0 [--song FOLDER] [--diff 0|1|2] ...   (a practice "
        "run)\n"
        "without --song, --diff or --touches the game opens on the song menu; --headless opens "
        "the play screen unless --from-menu is given\n",
    .notes =
        "keys: D F J K or the arrows press the lanes, Escape pauses, R restarts the song,\n"
        "      F11 or Alt+Enter switches full screen, F12 saves a screenshot, Ctrl+Q (or\n"
        "      closing the window) quits\n"
        "exit status: 0; 1 when the game cannot start (no display, no usable content pack or\n"
        "             data folder, a data folder another game is using, a preference store it\n"
        "             may not read) or when the progress of the run could not be saved;\n"        "             2 for a refused option or touch file, or a song that cannot be played\n",
    .version = GAME_VERSION_TEXT,
};

// A window needs a display server to open on. Without one SDL falls back to a driver that draws
// nowhere, and the game would run unseen; a driver chosen by hand (SDL_VIDEODRIVER) is trusted.
bool DisplayAvailable() {
#if defined(__EMSCRIPTEN__)
    return true;  // the page's canvas
#endif
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return true;
    }
    return false;
}

// Labels need a font even when the pack is missing: the error screen must be readable.
std::vector<std::string> FallbackFontFiles() {
    return {GAME_CONTENT_PACK_DIR "/fonts/DejaVuSans.ttf",
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
}

}  // namespace

#if defined(__EMSCRIPTEN__)
// The song clock for the page (Module._GameSongTimeMs), so a test can time its touches to the
// chart as a player times them to the music.
extern "C" __attribute__((used)) double GameSongTimeMs() {
    return play::NoteReader::SongTime;
}
#endif

int main(int argc, char** argv) {
    if (std::optional<int> exit =
            Settings::Shared().Load(kCommandLine, argc, argv, std::cout, std::cerr))
        return *exit;
    app::PlayOptions o;
    o.song = settings::song.Get();
    o.diff = static_cast<int>(settings::diff.Get());
    o.headless = settings::headless.Get();
    o.runLines = settings::runLines.Get();
    o.fps = settings::fps.Get();
    o.touchesFile = settings::touches.Get();
    o.autoplay = settings::autoplay.Get();
    o.quitAfterResult = settings::quitAfterResult.Get();
    o.calibrate = settings::calibrate.Get();
    o.replayFile = settings::replay.Get();
    if (const std::string practice = settings::practice.Get(); practice != "off")
        o.practiceRate = std::stof(practice);
    if (o.practiceRate > 0 && o.practiceRate != 1.0f && !engine::AudioCanStretchTime()) {
        std::cerr << "game: --practice " << settings::practice.Get()
                  << " needs a time-stretcher, which this build has none of; allowed here: off, "
                     "1.0\n";
        return 2;
    }
    // A song named on the command line opens the play screen on it, as tools and tests want; the
    // game itself opens on the menu.
    // A practice run too, until the menu offers one: it opens the play screen on --song.
    const bool songGiven = settings::song.IsSet() || settings::diff.IsSet() ||
                           !o.touchesFile.empty() || o.practiceRate > 0 || !o.replayFile.empty();
    o.fromMenu = settings::fromMenu.Get() || (!o.headless && !songGiven);
    o.menuFlow = settings::fromMenu.Get() && (settings::song.IsSet() || settings::diff.IsSet());
    o.waitOnlineSeconds = settings::waitOnline.Get();
    o.closeAdEarly = settings::closeAdEarly.Get();
    o.takeSuggestion = settings::takeSuggestion.Get();
    o.retries = static_cast<int>(settings::retries.Get());
    // A run that quits at the result goes on until it shows, unless a limit is given. From the
    // menu without the result to wait for, the frames count from where the menu flow settles.
    o.maxFrames = !o.quitAfterResult || settings::frames.IsSet() || (o.fromMenu && !o.menuFlow)
                      ? settings::frames.Get()
                      : 0;
    o.uncapped = settings::uncapped.Get();
    o.screenshot = settings::screenshot.Get();
    o.screenshotFrame = settings::frame.Get();
    o.screenshotAt = settings::screenshotAt.Get();
    ParseWindowSize(settings::window.Get(), o.windowWidth, o.windowHeight);
    float insets[4] = {0, 0, 0, 0};
    ParseSafeArea(settings::safeArea.Get(), insets);
    o.safeLeft = insets[0];
    o.safeRight = insets[1];
    o.safeTop = insets[2];
    o.safeBottom = insets[3];
    o.soak = settings::soak.Get();
    if (o.soak > 0) {
        if (!o.headless) {
            std::cerr << "game: --soak SONGS runs headless; add --headless (see game --help)\n";
            return 2;
        }
        // The soak picks its songs and who presses them itself.
        const std::pair<const char*, bool> taken[] = {
            {"--song", settings::song.IsSet()},          {"--diff", settings::diff.IsSet()},
            {"--touches", !o.touchesFile.empty()},       {"--autoplay", o.autoplay},
            {"--from-menu", settings::fromMenu.IsSet()}, {"--quit-after-result", o.quitAfterResult},
            {"--frames", settings::frames.IsSet()},      {"--retries", o.retries > 0},
            {"--take-suggestion", o.takeSuggestion},     {"--close-ad-early", o.closeAdEarly},
            {"--wait-online", o.waitOnlineSeconds > 0},
        };
        for (const auto& [flag, given] : taken) {
            if (given) {
                std::cerr << "game: --soak SONGS picks its own songs and plays them; leave out "
                          << flag << " (see game --help)\n";
                return 2;
            }
        }
        o.fromMenu = true;
        o.menuFlow = false;
        o.maxFrames = 0;
        o.soakSpeed = settings::soakSpeed.Get();
    }
    if (o.headless && !o.screenshot.empty()) {
        std::cerr << "game: --headless and --screenshot cannot be used together; see game --help\n";
        return 2;
    }
    if (settings::screenshotAt.IsSet() && o.screenshot.empty()) {
        std::cerr << "game: --screenshot-at " << o.screenshotAt
                  << " needs --screenshot FILE; see game --help\n";
        return 2;
    }
    if (o.calibrate && o.headless) {
        std::cerr << "game: --calibrate needs the window (or --screenshot); it cannot be used "
                     "with --headless; see game --help\n";
        return 2;
    }
    // A replay brings its song, difficulty, presses, timing and rate.
    if (!o.replayFile.empty()) {
        for (const auto& [given, flag] :
             {std::pair{settings::song.IsSet(), "--song"}, std::pair{settings::diff.IsSet(), "--diff"},
              std::pair{o.autoplay, "--autoplay"}, std::pair{!o.touchesFile.empty(), "--touches"},
              std::pair{o.practiceRate > 0, "--practice"}, std::pair{o.calibrate, "--calibrate"},
              std::pair{settings::fromMenu.Get(), "--from-menu"}}) {
            if (given) {
                std::cerr << "game: --replay FILE plays the file's own song and presses: it cannot "
                             "be used with "
                          << flag << "; see game --help\n";
                return 2;
            }
        }
        std::error_code ec;
        if (std::filesystem::is_directory(o.replayFile, ec)) {
            std::cerr << "game: --replay " << o.replayFile
                      << " is a folder; give a replay file (replays/*.touches in the data folder)\n";
            return 2;
        }
    }
    if (o.autoplay && !o.touchesFile.empty()) {
        std::cerr << "game: --autoplay and --touches cannot be used together; see game --help\n";
        return 2;
    }
    // The menu flow's extras act on the song it taps: without one they would do nothing.
    for (const auto& [given, flag] : {std::pair{o.waitOnlineSeconds > 0, "--wait-online"},
                                      std::pair{o.closeAdEarly, "--close-ad-early"},
                                      std::pair{o.takeSuggestion, "--take-suggestion"},
                                      std::pair{o.retries > 0, "--retries"}}) {
        if (given && !o.menuFlow) {
            std::cerr << "game: " << flag
                      << " drives the menu flow: it needs --from-menu --song FOLDER; see game "
                         "--help\n";
            return 2;
        }
    }
    if (!o.screenshot.empty() && std::filesystem::is_directory(o.screenshot)) {
        std::cerr << "game: --screenshot " << o.screenshot
                  << " is a folder; give the PNG file to write\n";
        return 2;
    }
    if (!o.headless && o.screenshot.empty() && !DisplayAvailable()) {
        std::cerr << "game: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY "
                     "is set); run it in a desktop session, or use --screenshot FILE or "
                     "--headless to run without a window\n";
        return 1;
    }

    // Progress must have somewhere to go: a data folder that cannot be used, one another game
    // holds (held from here until this game ends: a second game would write over the progress of
    // the first), or a store the game may not read stops the game here with the reason, before
    // anything is played or written; the window shows it too.
    std::string startProblem = DataPathProblem();
    if (startProblem.empty())
        ClaimDataPath(startProblem);  // false with the line in startProblem
    if (startProblem.empty() && !PreferenceStore::Problem().empty())
        startProblem =
            PreferenceStore::Problem() + "; fix its permissions or give another --data-dir";
    if (!startProblem.empty()) {
        std::cerr << "game: " << startProblem << "\n";
        o.fallbackFontFiles = FallbackFontFiles();
        Resources::SetRoot(GAME_CONTENT_PACK_DIR);
        return app::ShowStartProblem(o, startProblem, std::cerr);
    }
    Log::OpenFile();
    if (o.headless || o.runLines) {
        // Standard output carries the JSON lines; the log keeps to its file.
        Log::SetConsole(false);
    }
    // The desktop stands in for a phone's outside services. Nobody watches a headless run of the
    // play screen, so no house ad may stop it. A headless run from the menu keeps the house ads,
    // which run on its frame clock like everything else, so it watches a locked song's video
    // to its end as a player would (loading at once unless --house-ad-delay says otherwise).
    services::ServiceSet desktop = services::desktop::DesktopServices();
    if (o.headless && !o.fromMenu) {
        desktop.adMediation.reset();
    } else if (o.headless || !o.screenshot.empty()) {
        // Fixed frames run faster than real time: the ads load at once, so a picture does not
        // depend on the machine's speed.
        services::desktop::HouseAdOptions ads = services::desktop::HouseAdOptions::FromSettings();
        if (!settings::houseAdDelay.IsSet())
            ads.loadDelaySeconds = 0;
        desktop.adMediation = std::make_shared<services::desktop::DesktopAdMediation>(ads);
    }
#if defined(__EMSCRIPTEN__)
    // In the browser the device facts and vibration are the browser's.
    desktop = services::web::WebServices(std::move(desktop));
    // The page fetched what the first screens open; songs' files come when they are wanted.
    engine::ContentOnDemand::Install(std::make_shared<engine::WebContentOnDemand>());
#endif
    services::Install(std::move(desktop));
    // The pack built beside the program; GAME_CONTENT_DIR still points the game elsewhere.
    Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    if (!o.screenshot.empty()) {
        // Offscreen unless the caller chose another headless driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    o.fallbackFontFiles = FallbackFontFiles();
    o.startServices = [] {
        // The telemetry starts with the game and outlives its scenes; when the engine goes down
        // it lets what was already sent reach the server.
        telemetry::NetMonobehavior::Instance();
        // Push messaging too: its dependency check, then the topics and the inbox.
        push::PushServiceInitialize::Instance();
        // The ad manager: it initialises the mediation and keeps an interstitial loaded.
        ads::AdMediationManager::Instance();
    };
    // Identity, remote configuration and the subscribed topics were written to the store without
    // a save of their own: the game saves it as it shuts down.
    o.saveStoreOnShutdown = true;
    return automation::RunPlay(o, std::cout, std::cerr);
}
