// The play scene on one song, in the window or headless, with the command line's extras.
#include "app/PlayRun.h"

#include "app/ErrorScreen.h"
#include "app/MenuFlow.h"
#include "app/SaveOnPause.h"
#include "app/ScreenshotMoment.h"
#include "app/Soak.h"

#include "ChartRun.h"
#include "ads/AdMediationManager.h"
#include "catalogue/MenuLoadSong.h"
#include "catalogue/SongData.h"
#include "play/LanePlayers.h"
#include "play/PlayHandoffs.h"
#include "play/PlayerChoices.h"
#include "play/Replay.h"
#include "play/Practice.h"
#include "play/SceneProcess.h"
#include "play/SongPaths.h"
#include "telemetry/NetMonobehavior.h"

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/data_path.h"
#include "platform/engine/FileRead.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneFile.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefab.h"
#include "platform/prefs.h"
#include "platform/render.h"
#if defined(__EMSCRIPTEN__)
#include "platform/web/WebApp.h"
#include "platform/web/WebAssets.h"
#else
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlAssets.h"
#endif
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/ui/UiSystem.h"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

namespace app {

namespace {

// The window the game plays in: the desktop's, or the page's canvas in the browser build, whose
// loop hands the frames to the browser's animation frame.
#if defined(__EMSCRIPTEN__)
using Window = engine::WebApp;
using WindowOptions = engine::WebAppOptions;
using Assets = engine::WebAssets;
#else
using Window = engine::SdlApp;
using WindowOptions = engine::SdlAppOptions;
using Assets = engine::SdlAssets;
#endif

// The largest touch file read; a longer one is refused.
constexpr std::streamsize kMaxTouchFileBytes = 4 * 1024 * 1024;

// Follows the song for the command line: a JSON line per state change and per result, and the
// exit status.
class RunReporter : public play::PlayHandoff {
  public:
    std::ostream* out = nullptr;
    std::string song;
    int diff = 1;
    bool resultShown = false;
    // The frame the song under way started at; -1 before the first.
    int64_t songStartFrame = -1;
    int stars = 0;  // of the last win; 0 for a loss
    std::string unavailable;
    MenuFlow* flow = nullptr;
    Soak* soak = nullptr;

    void SongStart(play::SceneProcess&) override {
        resultShown = false;
        songStartFrame = engine::Time::frameCount();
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
            resultShown = true;
            if (out) {
                nlohmann::ordered_json line = {{"event", "result"},
                                               {"state", play::GameStateName(s)},
                                               {"score", screen.scorePoints()},
                                               {"correct", screen.correctCount()},
                                               {"loss", screen.lossCount()},
                                               {"song", screen.song() ? screen.song()->song : song},
                                               {"diff", screen.song() ? screen.song()->diff : diff},
                                               {"stars", s != play::GAMESTATE::WIN ? 0
                                                         : screen.replaying()
                                                             ? screen.CalculateStars()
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
    void SongUnavailable(play::SceneProcess&, const std::string& message) override {
        unavailable = message;
    }
};

// An empty scene the error screen is built in.
constexpr const char* kProblemScene = "Problem";
void RegisterProblemScene(engine::Engine& engine) {
    if (!engine.HasScene(kProblemScene))
        engine.RegisterScene(kProblemScene, [](engine::Engine&) {});
}

// Without the menu in front (a song from the command line), leaving the play screen for the
// menu ends the game.
bool g_menuRequested = false;

void RegisterMenuStandIn(engine::Engine& engine) {
    if (engine.HasScene("Menu"))
        return;
    engine.RegisterScene("Menu", [](engine::Engine&) { g_menuRequested = true; });
}

bool ReadTouches(const std::string& path, std::vector<play::ScriptedLanes::Action>& actions,
                 std::ostream& err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << path << ": cannot be read\n";
        return false;
    }
    std::string text;
    text.resize(static_cast<size_t>(kMaxTouchFileBytes) + 1);
    in.read(text.data(), kMaxTouchFileBytes + 1);
    text.resize(static_cast<size_t>(in.gcount()));
    if (static_cast<std::streamsize>(text.size()) > kMaxTouchFileBytes) {
        err << path << ": longer than " << kMaxTouchFileBytes << " bytes, refused\n";
        return false;
    }
    std::vector<chartrun::TouchAction> parsed;
    std::string error;
    if (!chartrun::ParseTouches(text, path, parsed, error)) {
        err << error << '\n';
        return false;
    }
    for (const chartrun::TouchAction& t : parsed) {
        play::ScriptedLanes::Action a;
        using K = chartrun::TouchAction::Kind;
        using P = play::ScriptedLanes::Action::Kind;
        a.kind = t.kind == K::Down    ? P::Down
                 : t.kind == K::Up    ? P::Up
                 : t.kind == K::Pause ? P::Pause
                                      : P::Resume;
        a.byFrame = t.byFrame;
        a.frame = t.frame;
        a.ms = t.ms;
        a.lane = t.lane;
        actions.push_back(a);
    }
    return true;
}

// Presses the lanes for the options: autoplay, a touch file, or nothing (a player). Kept across
// scene loads, so a song picked again from the win panel is pressed too.
bool AddPresser(engine::Engine& engine, const PlayOptions& o, std::ostream& err) {
    if (!o.autoplay && o.touchesFile.empty())
        return true;
    std::vector<play::ScriptedLanes::Action> actions;
    if (!o.autoplay && !ReadTouches(o.touchesFile, actions, err))
        return false;
    engine::GameObject* presser = engine.CreateObject(o.autoplay ? "Autoplay" : "Touch file");
    engine::DontDestroyOnLoad(presser);
    if (o.autoplay)
        presser->AddComponent<play::Autoplay>();
    else
        presser->AddComponent<play::ScriptedLanes>()->actions = std::move(actions);
    return true;
}

}  // namespace

namespace {

// A scene built from its file at each load, so GAME_CONTENT_DIR and the app's pack folder both
// apply; remembers whether the last load built it and why not.
struct SceneFileState {
    bool loaded = false;
    std::string error;
};
SceneFileState g_gamePlay;
SceneFileState g_menu;

void RegisterSceneFromFile(engine::Engine& engine, const char* scene, const char* file,
                           SceneFileState& state, bool playerChoices = false) {
    engine.RegisterScene(scene, [file, &state, playerChoices](engine::Engine& e) {
        state.error.clear();
        // The play screen takes the player's lane keys and colours as it is built.
        engine::SceneDocument::Edit edit;
        if (playerChoices)
            edit = [choices = play::PlayerChoices::FromSettings()](nlohmann::json& doc) {
                choices.Apply(doc);
            };
        auto doc =
            engine::SceneDocument::LoadFile(engine::Resources::Root() / file, &state.error, edit);
        state.loaded = doc != nullptr;
        if (!doc) {
            engine::Log::Error("{}", state.error);
            return;
        }
        doc->Build(e);
    });
}

SceneFileState g_calibration;
SceneFileState g_settings;

}  // namespace

void RegisterCalibrationScene(engine::Engine& engine) {
    RegisterSceneFromFile(engine, kCalibrationScene, kCalibrationSceneFile, g_calibration);
}

bool CalibrationSceneLoaded() {
    return g_calibration.loaded;
}

void RegisterSettingsScene(engine::Engine& engine) {
    RegisterSceneFromFile(engine, kSettingsScene, kSettingsSceneFile, g_settings);
}

bool SettingsSceneLoaded() {
    return g_settings.loaded;
}

void RegisterGamePlayScene(engine::Engine& engine) {
    RegisterSceneFromFile(engine, kGamePlayScene, kGamePlaySceneFile, g_gamePlay, true);
}

bool GamePlaySceneLoaded() {
    return g_gamePlay.loaded;
}

const std::string& GamePlaySceneError() {
    return g_gamePlay.error;
}

void RegisterMenuScene(engine::Engine& engine) {
    RegisterSceneFromFile(engine, kMenuScene, kMenuSceneFile, g_menu);
}

bool MenuSceneLoaded() {
    return g_menu.loaded;
}

const std::string& MenuSceneError() {
    return g_menu.error;
}

namespace {

// The catalogue's entry for the folder: at that difficulty if it lists one (the catalogue's own
// record, so the win panel finds the songs after it), else a copy of its first listing (the
// folder's number, name and opponent) at the asked difficulty. Loads the catalogue as the menu
// does, so the win panel has suggestions on a song started from the command line too.
std::shared_ptr<const catalogue::MenuSong> CatalogueEntry(const std::string& song, int diff) {
    engine::Asset<engine::TextAsset> file("catalogue");
    file.Resolve();
    catalogue::MenuLoadSong::LoadSong(file);
    std::shared_ptr<const catalogue::MenuSong> first;
    for (const catalogue::MenuTab& tab : catalogue::MenuLoadSong::allTabs.tabs) {
        for (const std::shared_ptr<const catalogue::MenuSong>& s : tab.items) {
            if (s->song != song)
                continue;
            if (s->diff == diff)
                return s;
            if (!first)
                first = s;
        }
    }
    if (!first)
        return nullptr;
    auto other = std::make_shared<catalogue::MenuSong>(*first);
    other->diff = diff;
    return other;
}

// The opponent the chart names, when the pack has its template.
std::optional<std::string> ChartOpponent(const std::string& song, int diff) {
    auto chart = engine::Resources::Load<engine::TextAsset>(
        play::SongPaths::Chart(song, play::SongPaths::ModeFromDiff(diff)));
    if (!chart)
        return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(chart->text(), nullptr, false);
    if (!j.is_object() || !j.contains("song") || !j["song"].is_object() ||
        !j["song"].contains("player2") || !j["song"]["player2"].is_string())
        return std::nullopt;
    std::string p2 = j["song"]["player2"].get<std::string>();
    if (!engine::Resources::Exists<engine::Prefab>(play::SongPaths::Character(p2)))
        return std::nullopt;
    return p2;
}

}  // namespace

void SelectSong(const PlayOptions& o) {
    if (o.practiceRate > 0)
        play::Practice::Choose(o.practiceRate);
    else
        play::Practice::Clear();
    std::shared_ptr<const catalogue::MenuSong> entry = CatalogueEntry(o.song, o.diff);
    if (!entry) {
        auto song = std::make_shared<catalogue::MenuSong>();
        song->song = o.song;
        song->name = o.song;
        song->diff = o.diff;
        song->unlock = true;
        song->character =
            ChartOpponent(o.song, o.diff).value_or(std::string(play::SongPaths::kDefaultCharacter));
        entry = std::move(song);
    }
    catalogue::SongData::SetSong(std::move(entry));
}

namespace {

// The first scene of a run: the song menu, or the play screen on the options' song. False (the
// problem written to `err`) when its file cannot be built.
bool LoadFirstScene(engine::Engine& engine, const PlayOptions& o, std::ostream& err) {
    // From the menu as well: with --from-menu --practice every song it starts is practised.
    if (o.practiceRate > 0)
        play::Practice::Choose(o.practiceRate);
    else
        play::Practice::Clear();
    if (o.fromMenu) {
        // The menu's ad hooks ask for a banner as the scene wakes: the ad manager, which starts
        // the ad service, must be there first.
        ads::AdMediationManager::Instance();
        if (!engine.LoadSceneImmediately(kMenuScene) || !MenuSceneLoaded()) {
            err << MenuSceneError() << '\n';
            return false;
        }
        return true;
    }
    SelectSong(o);
    if (!engine.LoadSceneImmediately(kGamePlayScene) || !GamePlaySceneLoaded()) {
        err << GamePlaySceneError() << '\n';
        return false;
    }
    return true;
}

void RegisterScenes(engine::Engine& engine, const PlayOptions& o) {
    RegisterGamePlayScene(engine);
    RegisterCalibrationScene(engine);
    RegisterSettingsScene(engine);
    if (o.fromMenu)
        RegisterMenuScene(engine);
    else
        RegisterMenuStandIn(engine);
    g_menuRequested = false;
}

std::unique_ptr<MenuFlow> StartMenuFlow(engine::Engine& engine, const PlayOptions& o,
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

// SIGINT and SIGTERM end a headless run after the frame under way, as closing the window ends
// the game there: the engine goes down in order, the telemetry flushes and the store is saved.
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

int RunHeadless(const PlayOptions& o, std::ostream& out, std::ostream& err) {
    // For the whole run, its end included: a signal while the engine goes down changes nothing.
    StopOnSignals signals;
    engine::Engine engine;
    InstallSaveOnPause(engine);
    engine::AudioSettings audioSettings;
    audioSettings.clockRate = engine::settings::audioClock.Get();
    std::unique_ptr<engine::AudioSystem> audio = engine::AudioSystem::CreateVirtual(audioSettings);
    audio->AttachTo(engine);
    services::AttachTo(engine);
    // Pictures decode without a window, so the scene's sprites load as they do on screen.
    Assets::RegisterLoaders();
    // Touches find what they land on as in the window: the menu flow taps through hit tests.
    engine::UiSystem::Install(engine);
    RegisterScenes(engine, o);

    RunReporter reporter;
    reporter.out = &out;
    reporter.song = o.song;
    reporter.diff = o.diff;
    play::PlayHandoffs::Registration registration = play::PlayHandoffs::Add(&reporter);
    int status = 0;
    std::unique_ptr<MenuFlow> flow;
    std::unique_ptr<Soak> soak;
    if (!LoadFirstScene(engine, o, err)) {
        status = 1;
    } else if (!AddPresser(engine, o, err)) {
        status = 2;
    } else {
        // From the menu the run is the game as a player has it: telemetry, push and ads.
        if (o.fromMenu && o.startServices)
            o.startServices();
        flow = StartMenuFlow(engine, o, &out);
        reporter.flow = flow.get();
        if (o.soak > 0) {
            soak = std::make_unique<Soak>(engine, o.soak, out);
            reporter.soak = soak.get();
        }
        engine::HeadlessRunner runner(engine, 1.0 / o.fps);
        const auto limit = static_cast<int64_t>(o.songLimitSeconds * o.fps);
        const auto started = std::chrono::steady_clock::now();
        for (;;) {
            runner.RunFrame();
            const int64_t frame = engine.time().frameCount;
            if (soak) {
                if (o.soakSpeed > 0) {
                    // Paced against the start, so a slow frame is made up by the next ones.
                    const auto due =
                        started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(static_cast<double>(frame) /
                                                                    o.fps / o.soakSpeed));
                    if (due > std::chrono::steady_clock::now() + std::chrono::milliseconds(2))
                        std::this_thread::sleep_until(due);
                }
                // A song that cannot be played is a fault of the pack the soak plays.
                if (!reporter.unavailable.empty()) {
                    err << reporter.unavailable << '\n';
                    status = 1;
                    break;
                }
                soak->AfterFrame();
                if (soak->failed()) {
                    err << soak->error() << '\n';
                    status = 1;
                    break;
                }
                if (soak->done() || g_stopRequested)
                    break;
                continue;
            }
            if (!reporter.unavailable.empty()) {
                err << reporter.unavailable << '\n';
                status = 2;
                break;
            }
            if (flow && flow->failed()) {
                err << (flow->badArgument() ? "game: " : "") << flow->error() << '\n';
                status = flow->badArgument() ? 2 : 1;
                break;
            }
            if (g_menuRequested || g_stopRequested)
                break;
            if (reporter.resultShown && o.quitAfterResult && (!flow || flow->finalResult()))
                break;
            if (o.fromMenu) {
                // From the menu the frames count once it is where it stays: back on the menu
                // after the song, at the song's cell when nothing plays it, or from the start
                // when no song was asked for.
                const bool settled = !flow || flow->done();
                const int64_t since = flow ? flow->doneFrame() : 0;
                if (settled && flow && o.quitAfterResult)
                    break;  // nothing will play
                if (settled && (!o.quitAfterResult || !flow) && o.maxFrames > 0 &&
                    frame - since >= o.maxFrames)
                    break;
                if (!settled && o.quitAfterResult && o.maxFrames > 0 && frame >= o.maxFrames)
                    break;
            } else if (o.maxFrames > 0 && frame >= o.maxFrames) {
                break;
            }
            // Each song from the menu gets the limit to itself: the frames on the menu and the
            // songs before it do not count (its own --frames bounds a stay on the menu).
            const bool songStuck = o.fromMenu
                                       ? reporter.songStartFrame >= 0 && !reporter.resultShown &&
                                             frame - reporter.songStartFrame >= limit
                                       : o.maxFrames == 0 && frame >= limit;
            if (songStuck) {
                err << "The song neither ended nor was lost within " << o.songLimitSeconds
                    << " s of game time\n";
                status = 1;
                break;
            }
        }
    }
    reporter.flow = nullptr;
    reporter.soak = nullptr;
    flow.reset();
    soak.reset();
    catalogue::SongData::SetSong(nullptr);
    play::Practice::Clear();
    audio->Detach();
    return status;
}

// What the window shows when the game cannot go on, until the player leaves.
void ShowProblem(engine::Engine& engine, Window& window, const std::string& problem) {
    RegisterProblemScene(engine);
    engine.LoadSceneImmediately(kProblemScene);
    ShowErrorScreen(engine, problem, [&window] { window.Quit(); });
    window.Run();
}

int RunWindow(const PlayOptions& o, std::ostream& out, std::ostream& err) {
    const bool shot = !o.screenshot.empty();
    WindowOptions so;
    so.title = "Rhythm";
    so.windowWidth = o.windowWidth;
    so.windowHeight = o.windowHeight;
    so.fillWindow = true;
    so.safeArea = {o.safeLeft, o.safeRight, o.safeTop, o.safeBottom};
    so.vsync = !o.uncapped && !shot;
    so.hidden = shot;
    so.fallbackFontFiles = o.fallbackFontFiles;

    engine::Engine engine;
    InstallSaveOnPause(engine);
    Window window(engine, so);
    if (!window.ok()) {
        err << window.error() << '\n';
        return 1;
    }
    // Screenshots take the virtual device: the same picture needs no sound card.
    std::unique_ptr<engine::AudioSystem> audio =
        shot ? engine::AudioSystem::CreateVirtual() : engine::AudioSystem::CreateForDevice();
    audio->AttachTo(engine);
    services::AttachTo(engine);
    RegisterScenes(engine, o);

    RunReporter reporter;
    if (o.runLines)
        reporter.out = &out;
    reporter.song = o.song;
    reporter.diff = o.diff;
    play::PlayHandoffs::Registration registration = play::PlayHandoffs::Add(&reporter);
    int status = 0;
    std::unique_ptr<MenuFlow> flow;
    bool opened = false;
    if (o.calibrate) {
        // Keep and Discard go to the menu, whose ad hooks want the ad manager there first.
        if (o.fromMenu)
            ads::AdMediationManager::Instance();
        opened = engine.LoadSceneImmediately(kCalibrationScene) && CalibrationSceneLoaded();
        if (!opened)
            err << g_calibration.error << '\n';
    } else {
        opened = LoadFirstScene(engine, o, err);
    }
    if (!opened) {
        const std::string& problem = o.calibrate  ? g_calibration.error
                                     : o.fromMenu ? MenuSceneError()
                                                  : GamePlaySceneError();
        // A picture of an empty screen is no screenshot: the run fails at once. The window says
        // what is wrong until the player leaves; the run still failed.
        if (!shot)
            ShowProblem(engine, window, problem);
        status = 1;
    } else if (!AddPresser(engine, o, err)) {
        status = 2;
    } else if (shot) {
        // Fixed steps, so the same frame number gives the same picture on every machine; only
        // the saved frame is drawn. The menu flow, when asked for, drives the menu as in the
        // window, so a moment after a tap (a locked song's video) can be shot too.
        window.SetDrawing(false);
        flow = StartMenuFlow(engine, o, nullptr);
        reporter.flow = flow.get();
        const ShotMoment moment = ShotMomentFromName(o.screenshotAt);
        ShotMomentWatch watch(moment, o.screenshotFrame);
        const auto limit = static_cast<int64_t>(o.songLimitSeconds * 60);
        bool saved = false;
        for (int64_t f = 1; reporter.unavailable.empty(); ++f) {
            const bool now = watch.Reached(engine, f - 1, reporter.resultShown, !flow);
            if (!watch.missed().empty() || (flow && flow->failed()) || f > limit)
                break;
            if (now)
                window.RequestCapture(o.screenshot);
            window.RunFrame(1.0 / 60.0);
            if (now) {
                saved = true;
                break;
            }
        }
        if (!reporter.unavailable.empty()) {
            err << reporter.unavailable << '\n';
            status = 2;
        } else if (flow && flow->failed()) {
            err << (flow->badArgument() ? "game: " : "") << flow->error() << '\n';
            status = flow->badArgument() ? 2 : 1;
        } else if (!saved) {
            err << "game: --screenshot-at " << ShotMomentName(moment) << ": "
                << (watch.missed().empty()
                        ? "the moment did not come within " + std::to_string(limit) + " frames"
                        : watch.missed())
                << '\n';
            status = 1;
        } else if (!window.captureSaved()) {
            status = 1;
        }
    } else {
        if (o.startServices)
            o.startServices();
        // With --run-lines the window prints the menu flow's lines too, as a headless run does.
        flow = StartMenuFlow(engine, o, o.runLines ? &out : nullptr);
        reporter.flow = flow.get();
        // A song that cannot be played: from the menu the play screen goes back to it (the
        // problem is in the log); without it the window says which file is missing (an empty
        // scene is loaded at the end of the frame, the screen built in the next one) until the
        // player leaves.
        RegisterProblemScene(engine);
        bool problemShown = false;
        bool flowReported = false;
        engine.AddFrameHook(engine::FramePhase::FrameEnd, [&] {
            if (!reporter.unavailable.empty() && o.fromMenu) {
                reporter.unavailable.clear();
                return;
            }
            if (!reporter.unavailable.empty()) {
                if (engine.activeSceneName() != kProblemScene) {
                    engine.LoadScene(kProblemScene);
                } else if (!problemShown) {
                    problemShown = true;
                    ShowErrorScreen(engine, reporter.unavailable, [&window] { window.Quit(); });
                }
                return;
            }
            if (flow && flow->failed() && !flowReported) {
                flowReported = true;
                err << flow->error() << '\n';
            }
            if (g_menuRequested ||
                (reporter.resultShown && o.quitAfterResult && (!flow || flow->finalResult())))
                window.Quit();
        });
        window.Run();
        if (!reporter.unavailable.empty()) {
            err << reporter.unavailable << '\n';
            status = 2;
        }
    }
    reporter.flow = nullptr;
    flow.reset();
    catalogue::SongData::SetSong(nullptr);
    play::Practice::Clear();
    audio->Detach();
    return status;
}

}  // namespace

namespace {

// Reads a replay file for --replay: its head chooses the song and difficulty, its presses are
// played back by the play screen's first song start. False, with one line naming the file, for
// a file that cannot be read or is no replay.
bool ChooseReplay(PlayOptions& o, std::ostream& err) {
    engine::FileText file = engine::ReadFileCapped(o.replayFile, play::Replay::kMaxBytes, "a replay");
    if (!file.ok()) {
        err << file.error << '\n';
        return false;
    }
    play::Replay replay;
    std::string error;
    if (!play::Replay::ReadHeader(file.text, o.replayFile, replay, error)) {
        err << error << '\n';
        return false;
    }
    std::vector<chartrun::TouchAction> actions;
    if (!chartrun::ParseTouches(file.text, o.replayFile, actions, error)) {
        err << error << '\n';
        return false;
    }
    for (const chartrun::TouchAction& a : actions) {
        using K = chartrun::TouchAction::Kind;
        if (a.byFrame || (a.kind != K::Down && a.kind != K::Up)) {
            err << o.replayFile << ":" << a.line
                << ": a replay holds presses at song-clock times only (\"TIME LANE down|up\")\n";
            return false;
        }
        if (replay.presses.size() >= play::Replay::kMaxPresses) {
            err << o.replayFile << ": more than " << play::Replay::kMaxPresses
                << " presses, refused\n";
            return false;
        }
        replay.presses.push_back({a.ms, a.lane, a.kind == K::Down});
    }
    o.song = replay.song;
    o.diff = replay.diff;
    o.practiceRate = 0;
    o.fromMenu = false;
    play::Replay::Choose(std::move(replay));
    return true;
}

}  // namespace

int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err) {
    PlayOptions o = options;
    if (!o.replayFile.empty() && !ChooseReplay(o, err))
        return 2;
    const int status = o.headless ? RunHeadless(o, out, err) : RunWindow(o, out, err);
    play::Replay::ClearChosen();
    // The last attempt's replay is on the disk before the run returns.
    engine::WaitForBackgroundWrites();
    return status;
}

}  // namespace app
