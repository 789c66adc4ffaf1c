// The game object's steps: start-up for each mode, one frame, pause and resume, shutdown.
#include "app/Game.h"

#include "app/ErrorScreen.h"
#include "app/SaveOnPause.h"

#include "ads/AdMediationManager.h"
#include "catalogue/SongData.h"
#include "play/Calibration.h"
#include "play/NoteReader.h"
#include "play/NoteViewer.h"
#include "play/Replay.h"
#include "play/SceneProcess.h"

#include "platform/audio.h"
#include "platform/engine/DataFile.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/ui/UiSystem.h"

#include <utility>

namespace app {

void ResetSession(engine::Engine& engine) {
    engine.session().Reset();
    catalogue::SongData::SetSong(nullptr);
    catalogue::SongData::TakeUnplayable();
    play::NoteReader::SongTime = 0;
    play::NoteViewer::topLod = 0;
}

void SongWatch::SongStart(play::SceneProcess&) {
    resultShown = false;
    songStartFrame = engine::Time::frameCount();
}

void SongWatch::StateChanged(play::SceneProcess&, int state) {
    const auto s = static_cast<play::GAMESTATE>(state);
    if (s == play::GAMESTATE::WIN || s == play::GAMESTATE::FAIL)
        resultShown = true;
}

void SongWatch::SongUnavailable(play::SceneProcess&, const std::string& message) {
    unavailable = message;
}

Game::Game(PlayOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)),
      out_(out),
      err_(err),
      mode_(options_.headless              ? Mode::Headless
            : !options_.screenshot.empty() ? Mode::Offscreen
                                           : Mode::Window) {}

Game::~Game() {
    if (started_ && !shutDown_)
        Shutdown();
}

bool Game::Start() {
    started_ = true;
    // A replay brings its own song, difficulty, presses, timing and rate.
    if (!options_.replayFile.empty()) {
        play::Replay replay;
        if (!ReadReplay(options_, replay, err_)) {
            End(2);
            return false;
        }
        replay_ = std::move(replay);
    }
    const bool running = mode_ == Mode::Headless ? StartHeadless() : StartWindow();
    if (!running && !over_)
        End(status_);
    return running;
}

void Game::RegisterScenes() {
    RegisterGamePlayScene(*engine_);
    RegisterCalibrationScene(*engine_);
    RegisterSettingsScene(*engine_);
    if (HasRealMenu())
        RegisterMenuScene(*engine_);
    else
        RegisterMenuStandIn(*engine_, menuRequested_);
    menuRequested_ = false;
    watchRegistration_.emplace(play::PlayHandoffs::Add(&watch_));
    if (driver_)
        driver_->BeforeFirstScene(*this);
}

bool Game::StartHeadless() {
    engine_ = std::make_unique<engine::Engine>();
    InstallSaveOnPause(*engine_);
    engine::AudioSettings audioSettings;
    audioSettings.clockRate = engine::settings::audioClock.Get();
    audio_ = engine::AudioSystem::CreateVirtual(audioSettings);
    audio_->AttachTo(*engine_);
    services::AttachTo(*engine_);
    // Pictures decode without a window, so the scene's sprites load as they do on screen.
    GameAssets::RegisterLoaders();
    // Touches find what they land on as in the window: the menu flow taps through hit tests.
    engine::UiSystem::Install(*engine_);
    RegisterScenes();
    // The replay of the command line is played back by the first song start.
    if (!LoadFirstScene(*engine_, options_, err_, std::exchange(replay_, std::nullopt))) {
        status_ = 1;
        return false;
    }
    if (!AddPresser(*engine_, options_, err_)) {
        status_ = 2;
        return false;
    }
    // From the menu the run is the game as a player has it: telemetry, push and ads.
    if (options_.fromMenu && options_.startServices)
        options_.startServices();
    if (driver_)
        driver_->Started(*this);
    runner_ = std::make_unique<engine::HeadlessRunner>(*engine_, 1.0 / options_.fps);
    return true;
}

namespace {

GameWindowOptions WindowOptions(const PlayOptions& o) {
    const bool shot = !o.screenshot.empty();
    GameWindowOptions so;
    so.title = "Rhythm";
    so.windowWidth = o.windowWidth;
    so.windowHeight = o.windowHeight;
    so.fillWindow = true;
    so.safeArea = {o.safeLeft, o.safeRight, o.safeTop, o.safeBottom};
    so.vsync = !o.uncapped && !shot;
    so.hidden = shot;
    so.fallbackFontFiles = o.fallbackFontFiles;
    so.fullscreen = engine::settings::fullscreen.Get();
    return so;
}

}  // namespace

int ShowStartProblem(const PlayOptions& o, const std::string& problem, std::ostream& err) {
    if (o.headless || !o.screenshot.empty())
        return 1;
    // No game runs: nothing is saved on a pause, the data folder is not this game's to write.
    engine::Engine engine;
    GameWindow window(engine, WindowOptions(o));
    if (!window.ok()) {
        err << window.error() << '\n';
        return 1;
    }
    RegisterProblemScene(engine);
    engine.LoadSceneImmediately(kProblemScene);
    ShowErrorScreen(
        engine, problem, [&window] { window.Quit(); }, kDataFolderHint);
    window.Run();
    return 1;
}

bool Game::StartWindow() {
    const bool shot = mode_ == Mode::Offscreen;
    const GameWindowOptions so = WindowOptions(options_);

    engine_ = std::make_unique<engine::Engine>();
    InstallSaveOnPause(*engine_);
    window_ = std::make_unique<GameWindow>(*engine_, so);
    if (!window_->ok()) {
        err_ << window_->error() << '\n';
        status_ = 1;
        return false;
    }
    // Screenshots take the virtual device: the same picture needs no sound card.
    audio_ = shot ? engine::AudioSystem::CreateVirtual() : engine::AudioSystem::CreateForDevice();
    audio_->AttachTo(*engine_);
    // A device never calibrated starts from the latency its output reports, where it reports one.
    play::Calibration::StartFromReportedLatency(engine::Settings::Shared(),
                                                audio_->reportedLatency());
    services::AttachTo(*engine_);
    RegisterScenes();

    if (!OpenFirstScene()) {
        // A picture of an empty screen is no screenshot: the run fails at once. The window says
        // what is wrong until the player leaves; the run still failed.
        status_ = 1;
        if (shot)
            return false;
        const std::string problem = options_.calibrate  ? CalibrationSceneError(*engine_)
                                    : options_.fromMenu ? MenuSceneError(*engine_)
                                                        : GamePlaySceneError(*engine_);
        ShowProblem(problem);
        return true;
    }
    if (!AddPresser(*engine_, options_, err_)) {
        status_ = 2;
        return false;
    }
    if (shot) {
        // Fixed steps, so the same frame number gives the same picture on every machine; only
        // the saved frame is drawn.
        window_->SetDrawing(false);
        if (driver_)
            driver_->Started(*this);
        return true;
    }
    if (options_.startServices)
        options_.startServices();
    if (driver_)
        driver_->Started(*this);
    // A song that cannot be played: with the menu the play screen goes back to it (the problem
    // is in the log and on its notice strip); without it the window says which file is missing (an empty scene is
    // loaded at the end of the frame, the screen built in the next one) until the player leaves.
    RegisterProblemScene(*engine_);
    engine_->AddFrameHook(engine::FramePhase::FrameEnd, [this, problemShown = false]() mutable {
        if (!watch_.unavailable.empty() && HasRealMenu()) {
            watch_.unavailable.clear();
            return;
        }
        if (!watch_.unavailable.empty()) {
            if (engine_->activeSceneName() != kProblemScene) {
                engine_->LoadScene(kProblemScene);
            } else if (!problemShown) {
                problemShown = true;
                ShowErrorScreen(*engine_, watch_.unavailable, [this] { window_->Quit(); });
            }
            return;
        }
        if (menuRequested_)
            window_->Quit();
    });
    return true;
}

bool Game::OpenFirstScene() {
    if (!options_.calibrate)
        return LoadFirstScene(*engine_, options_, err_, std::exchange(replay_, std::nullopt));
    // Keep and Discard go to the menu, whose ad hooks want the ad manager there first.
    if (options_.fromMenu)
        ads::AdMediationManager::Instance();
    const bool opened =
        engine_->LoadSceneImmediately(kCalibrationScene) && CalibrationSceneLoaded(*engine_);
    if (!opened)
        err_ << CalibrationSceneError(*engine_) << '\n';
    return opened;
}

// What the window shows when the game cannot go on, until the player leaves.
void Game::ShowProblem(const std::string& problem) {
    showingProblem_ = true;
    RegisterProblemScene(*engine_);
    engine_->LoadSceneImmediately(kProblemScene);
    ShowErrorScreen(*engine_, problem, [this] { window_->Quit(); });
}

bool Game::Frame(double realDelta) {
    if (over_ || !started_)
        return false;
    if (driver_ && !showingProblem_) {
        if (std::optional<int> end = driver_->BeforeFrame(*this)) {
            End(*end);
            return false;
        }
    }
    switch (mode_) {
        case Mode::Headless:
            runner_->RunFrame();
            break;
        case Mode::Offscreen:
            window_->RunFrame(1.0 / 60.0);
            break;
        case Mode::Window:
            window_->RunFrame(realDelta);
            break;
    }
    if (driver_ && !showingProblem_) {
        if (std::optional<int> end = driver_->AfterFrame(*this)) {
            End(*end);
            return false;
        }
    }
    if (window_ && window_->quitRequested()) {
        End(status_);
        return false;
    }
    return true;
}

void Game::End(int status) {
    if (over_)
        return;
    over_ = true;
    status_ = status;
    // The window's own end: a song named on the command line that cannot be played.
    if (mode_ == Mode::Window && !showingProblem_ && !watch_.unavailable.empty()) {
        err_ << watch_.unavailable << '\n';
        status_ = 2;
    }
    if (driver_)
        status_ = driver_->Finished(*this, status_);
}

void Game::RequestStop() {
    stopAsked_ = true;
    if (window_)
        window_->Quit();
}

bool Game::stopRequested() const {
    return stopAsked_ || (stopCheck_ && stopCheck_());
}

void Game::Pause() {
    if (engine_)
        engine_->SetApplicationPaused(true);
}

void Game::Resume() {
    if (engine_)
        engine_->SetApplicationPaused(false);
}

int Game::Shutdown() {
    if (shutDown_)
        return status_;
    shutDown_ = true;
    if (started_ && !over_)
        End(status_);
    // The drivers first: the menu flow and the soak hold hooks on the engine.
    driver_.reset();
    if (engine_) {
        catalogue::SongData::SetSong(nullptr);
        if (audio_)
            audio_->Detach();
    }
    watchRegistration_.reset();
    runner_.reset();
    audio_.reset();
    window_.reset();
    engine_.reset();
    // The last attempt's replay is on the disk before the game returns.
    engine::WaitForBackgroundWrites();
    // Identity, remote configuration and the subscribed topics were written to the store
    // without a save of their own. A store that cannot be saved is a run that failed, whatever it
    // showed.
    if (options_.saveStoreOnShutdown && !engine::PreferenceStore::Save() && status_ == 0) {
        err_ << "game: the progress of this run was not saved: "
             << engine::PreferenceStore::SaveProblem() << "\n";
        status_ = 1;
    }
    return status_;
}

}  // namespace app
