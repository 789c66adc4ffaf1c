// A play screen built in code on the headless engine: the chart player's field, the controller
// with its health bar, camera, panels, combo digits, pop-ups, death sound and both characters,
// over a content folder of its own that holds the tutorial song (copied from the built pack), a
// small opponent template "dad" and whatever songs a test writes. Hand-offs are recorded with
// the panels they saw, and the vibration goes to the fake services.
#pragma once

#include "catalogue/ScoreManager.h"
#include "catalogue/SongData.h"
#include "play/Heath.h"
#include "play/LanePlayers.h"
#include "play/NoteViewer.h"
#include "play/PlayHandoffs.h"
#include "play/SceneProcess.h"
#include "play/WinSuggestions.h"
#include "presentation/AutoHideSceneObject.h"
#include "presentation/CharacterControl.h"
#include "presentation/Custom2DText.h"
#include "support/play/Playfield.h"

#include "platform/animation.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/services/fake/FakeServices.h"
#include "platform/ui.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace play::testing {

namespace fs = std::filesystem;

// The states both characters' controllers know, each one frame with no picture.
inline std::string CharacterController() {
    // The first placeholder is the separator, left out while `states` is still empty, so the list
    // gets no leading comma.
    std::string states;
    for (const char* s : {"idle", "left", "down", "up", "right", "miss", "eat", "happy"})
        states += fmt::format(R"({}{{"name":"{}","frames":[""]}})", states.empty() ? "" : ",", s);
    // Doubled braces come out of fmt as single ones. The one transition leads from any state to
    // "idle", so no trigger enters the other states.
    return fmt::format(
        R"({{"triggers":["idle"],"layers":[{{"name":"Base","defaultState":"idle","states":[{}],)"
        R"("transitions":[{{"from":"*","to":"idle","trigger":"idle"}}]}}]}})",
        states);
}

// Shown and hidden by its triggers, as the combo display is.
inline const char* kComboController =
    R"({"triggers":["show","hide"],"layers":[{"name":"Base","defaultState":"hidden","states":[)"
    R"({"name":"hidden","frames":[""]},{"name":"shown","frames":[""]}],"transitions":[)"
    R"({"from":"*","to":"shown","trigger":"show"},{"from":"*","to":"hidden","trigger":"hide"}]}]})";

// A content folder of the test's own under the data folder, removed at the end.
class TestContent {
  public:
    // The folder name joins the process id and a counter, so test processes running side by side,
    // and several contents within one process, never share a folder.
    TestContent() {
        static int serial = 0;
        const char* data = std::getenv("GAME_DATA_DIR");
        root_ = fs::path(data ? data : fs::temp_directory_path().string()) /
                fmt::format("play-screen-{}-{}", getpid(), ++serial);
        // A crashed run that had the same process id may have left files behind; they must not mix
        // with this test's.
        fs::remove_all(root_);
        fs::create_directories(root_);
        const fs::path pack = GAME_CONTENT_PACK_DIR;
        fs::create_directories(root_ / "songs" / "tutorial");
        // Takes only the .ogg and .json files lying directly in the tutorial folder; subfolders
        // and other file types are skipped.
        for (const auto& entry : fs::directory_iterator(pack / "songs" / "tutorial")) {
            if (entry.is_regular_file() &&
                (entry.path().extension() == ".ogg" || entry.path().extension() == ".json"))
                fs::copy_file(entry.path(), root_ / "songs" / "tutorial" / entry.path().filename());
        }
        Write("chars/dad/dad.controller.json", CharacterController());
        // The template names its controller without the .json ending, although the file written
        // above has it. Renaming or moving one means changing the other.
        Write("chars/dad/dad.prefab.json",
              R"({"root":{"name":"dad","components":[{"type":"SpriteRenderer"},)"
              R"({"type":"Animator","fields":{"controller":"chars/dad/dad.controller"}},)"
              R"({"type":"CharacterLoadConfig","fields":{"localScaleConfig":[0.8,0.8,1],)"
              R"("localPositionConfig":[0,-1.5,0]}}]}})");
        // Resource lookups are global, so from here on they read this folder. The switch comes
        // after the tutorial and the opponent template are in place.
        engine::Resources::SetRoot(root_);
    }
    ~TestContent() {
        // The root is reset before the files go, so it never points at a deleted folder. The error
        // code keeps a failed removal from throwing out of the destructor, which would end the
        // test program.
        engine::Resources::SetRoot({});
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A copy would delete the same folder and reset the root a second time, while the first object
    // still used them.
    TestContent(const TestContent&) = delete;
    TestContent& operator=(const TestContent&) = delete;

    // Creates missing parent folders and replaces an existing file. The temporary stream is closed
    // at the end of the statement, so the text is on disk when the call returns.
    void Write(const std::string& path, const std::string& text) const {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path) << text;
    }
    void Remove(const std::string& path) const { fs::remove(root_ / path); }
    // A song folder with the tutorial's stems and one chart per difficulty.
    void Song(const std::string& song, const std::string& chart) const {
        // Overwriting the stems lets a test call this again for the same song to swap its chart.
        // All difficulties get the same chart text; for song "x" the hard one is
        // songs/x/x-hard_output.json.
        fs::create_directories(root_ / "songs" / song);
        for (const char* stem : {"Inst.ogg", "Voices.ogg"})
            fs::copy_file(root_ / "songs/tutorial" / stem, root_ / "songs" / song / stem,
                          fs::copy_options::overwrite_existing);
        for (const char* mode : {"-easy", "", "-hard"})
            Write(fmt::format("songs/{0}/{0}{1}_output.json", song, mode), chart);
    }
    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

// One call of a hand-off, with the panels and the clock as they were then.
struct Handoff {
    std::string what;
    int64_t frame = 0;
    double time = 0;  // scaled game time, s
    bool winPanel = false, lossPanel = false, playPanel = false, pausePanel = false;
    int stars = 0;
    const catalogue::MenuSong* song = nullptr;
};

class Recorder : public play::PlayHandoff {
  public:
    std::vector<Handoff> calls;
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const Handoff& h : calls)
            out.push_back(h.what);
        return out;
    }
    // Returns the first match, or null if there is none. The pointer goes into `calls`, so it may
    // dangle once another hand-off is recorded; take what is needed before running more frames.
    const Handoff* Find(const std::string& what) const {
        for (const Handoff& h : calls)
            if (h.what == what)
                return &h;
        return nullptr;
    }
    size_t Count(const std::string& what) const {
        size_t n = 0;
        for (const Handoff& h : calls)
            n += h.what == what;
        return n;
    }

    void SongStart(play::SceneProcess& s) override { Note("SongStart", s, nullptr); }
    void HealthEmpty(play::SceneProcess& s, const catalogue::MenuSong* song) override {
        Note("HealthEmpty", s, song);
    }
    void SongEnd(play::SceneProcess& s, const catalogue::MenuSong* song) override {
        Note("SongEnd", s, song);
    }
    void WinSteps(play::SceneProcess& s, const catalogue::MenuSong* song,
                  int stars) override {
        Note("WinSteps", s, song).stars = stars;
    }
    void Win(play::SceneProcess& s, const catalogue::MenuSong* song) override {
        Note("Win", s, song);
    }
    void Loss(play::SceneProcess& s, const catalogue::MenuSong* song) override {
        Note("Loss", s, song);
    }
    void SongUnavailable(play::SceneProcess& s, const std::string& message) override {
        Note("SongUnavailable", s, nullptr);
        unavailable = message;
    }
    void StateChanged(play::SceneProcess& s, int state) override {
        Note(std::string("State:") + play::GameStateName(static_cast<play::GAMESTATE>(state)), s,
             nullptr);
    }
    std::string unavailable;

  private:
    Handoff& Note(std::string what, play::SceneProcess& s, const catalogue::MenuSong* song) {
        Handoff h;
        h.what = std::move(what);
        h.frame = engine::Time::frameCount();
        h.time = engine::Time::timeAsDouble();
        h.winPanel = s.winMenu && s.winMenu->activeSelf();
        h.lossPanel = s.lossMenu && s.lossMenu->activeSelf();
        h.playPanel = s.gamePlayMenu && s.gamePlayMenu->activeSelf();
        h.pausePanel = s.PauseMenu && s.PauseMenu->activeSelf();
        h.song = song;
        calls.push_back(h);
        return calls.back();
    }
};

// The win panel's suggestion list as the play screen sees it: notes when it is asked, with the
// star icons and the stored stars as they were then.
class RecordedSuggestions : public engine::Component, public play::WinSuggestions {
  public:
    Recorder* recorder = nullptr;
    std::vector<engine::GameObject*> stars;
    void GenerateNextCells(const catalogue::MenuSong& currentSong) override {
        if (!recorder)
            return;
        Handoff h;
        h.what = "NextCells";
        h.frame = engine::Time::frameCount();
        h.song = &currentSong;
        for (engine::GameObject* s : stars)
            h.stars += s->activeSelf();
        h.winPanel = gameObject()->activeInHierarchy();
        recorder->calls.push_back(h);
    }
};

// Unlike the 64 frames per second of PlayHarness, a frame here is 16.67 ms and not exact in
// binary, so compare clock values with a tolerance.
constexpr double kFps = 60;

inline std::shared_ptr<catalogue::MenuSong> Song(std::string folder, int diff = 1,
                                                       std::string character = "dad") {
    auto s = std::make_shared<catalogue::MenuSong>();
    s->songId = 7;
    s->name = folder;
    s->song = std::move(folder);
    s->character = std::move(character);
    s->diff = diff;
    return s;
}

class PlayScreen {
  public:
    // Selects `song` and builds the screen; the song starts in the first frame.
    explicit PlayScreen(std::shared_ptr<catalogue::MenuSong> song = Song("tutorial"))
        : runner(engine, 1.0 / kFps) {
        play::NoteReader::SongTime = 0;
        // Each screen starts from a store with no progress in it.
        engine::PreferenceStore::DeleteAll();
        catalogue::SongData::SetSong(song);
        selected = song;
        Build();
    }
    ~PlayScreen() {
        catalogue::SongData::SetSong(nullptr);
        engine::PreferenceStore::DeleteAll();
    }

    engine::GameObject* Object(const std::string& name, engine::GameObject* parent = nullptr) {
        return engine.CreateObject(name, parent ? parent->transform() : nullptr);
    }

    void Build() {
        engine::Engine::ConstructionScope scope(engine);
        field = BuildPlayfield(engine);
        cameraObject = Object("Main Camera");
        cameraObject->tag = "MainCamera";
        camera = cameraObject->AddComponent<engine::Camera>();

        engine::GameObject* bar = Object("Health");
        heath = bar->AddComponent<play::Heath>();
        heath->heath.Reset(Object("Opponent part", bar)->AddComponent<engine::SpriteRenderer>());
        heath->heath->drawMode = engine::SpriteDrawMode::Sized;
        engine::GameObject* icons = Object("Icons", bar);
        heath->icons.Reset(icons->transform());
        heath->bf_spriteRenderer.Reset(
            Object("Player icon", icons)->AddComponent<engine::SpriteRenderer>());
        heath->dad_spriteRenderer.Reset(
            Object("Opponent icon", icons)->AddComponent<engine::SpriteRenderer>());

        gamePlayMenu = Object("In-play panel");
        pauseMenu = Object("Pause panel");
        winMenu = Object("Win panel");
        lossMenu = Object("Loss panel");
        for (int i = 0; i < 3; ++i)
            stars.push_back(Object(fmt::format("Star {}", i + 1), winMenu));
        scoreText = Object("Score", winMenu)->AddComponent<engine::Text>();
        suggestions = Object("Up next", winMenu)->AddComponent<RecordedSuggestions>();
        suggestions->recorder = &recorder;
        suggestions->stars = stars;
        progress = Object("Progress")->AddComponent<catalogue::ScoreManager>();
        status = Object("Status", gamePlayMenu)->AddComponent<engine::Text>();
        intro = Object("Intro");

        comboObject = Object("Combo");
        comboAnimator = comboObject->AddComponent<engine::Animator>();
        comboAnimator->SetController(engine::AnimatorController::Parse(kComboController, nullptr));
        engine::GameObject* digitsObject = Object("Digits", comboObject);
        digits = digitsObject->AddComponent<presentation::Custom2DText>();
        engine::GameObject* glyph = Object("Glyph", comboObject);
        glyph->transform()->SetLocalScale({0.5f, 0.5f, 1});
        digits->templ.Reset(glyph->AddComponent<engine::SpriteRenderer>());
        glyph->SetActive(false);

        for (size_t i = 0; i < 4; ++i) {
            engine::GameObject* effect = Object(fmt::format("Pop-up {}", i));
            effect->AddComponent<presentation::AutoHideSceneObject>();
            effect->SetActive(false);
            effects[i] = effect;
        }
        dieSource = Object("Die sound")->AddComponent<engine::AudioSource>();
        dieSource->SetClip(SilentClip("die", 2));

        engine::GameObject* player = Object("Player character");
        playerAnimator = player->AddComponent<engine::Animator>();
        playerAnimator->SetController(
            engine::AnimatorController::Parse(CharacterController(), nullptr));
        mukbang = player->AddComponent<presentation::MukbangControl>();
        mukbang->animator.Reset(playerAnimator);
        opponent = Object("Opponent")->AddComponent<presentation::CharacterControl>();

        engine::GameObject* screenObject = Object("GamePlay");
        screen = screenObject->AddComponent<play::SceneProcess>();
        screen->gamePlayMenu.Reset(gamePlayMenu);
        screen->winMenu.Reset(winMenu);
        screen->lossMenu.Reset(lossMenu);
        screen->PauseMenu.Reset(pauseMenu);
        for (engine::GameObject* s : stars)
            screen->stars.emplace_back(s->transform());
        screen->scoreText.Reset(scoreText);
        screen->text.Reset(status);
        screen->intro.Reset(intro);
        screen->heath.Reset(heath);
        screen->comboObject.Reset(comboObject);
        screen->comboText.Reset(digits);
        for (size_t i = 0; i < 4; ++i)
            screen->perfectEffects[i].Reset(effects[i]);
        screen->cameraSceneObject.Reset(camera);
        screen->zoomSpeed = 1000;  // the camera lands on each zoom in one frame
        screen->reader.Reset(field.reader);
        screen->dieAudioSource.emplace_back(dieSource);
        screen->mukbangControl.Reset(mukbang);
        screen->characterControl.Reset(opponent);
    }

    // Presses every player note on time through the lane buttons.
    play::Autoplay* AddAutoplay() {
        // Runs after Build() has closed its scope, so it opens one of its own. Lane i gets button
        // i, and a screen on which this is never called has no automatic presses.
        engine::Engine::ConstructionScope scope(engine);
        auto* a = Object("Autoplay")->AddComponent<play::Autoplay>();
        for (size_t i = 0; i < 4; ++i)
            a->lanes[i].Reset(field.buttons[i]);
        return a;
    }

    void RunFrames(int64_t n) { runner.RunFrames(n); }
    // The limit is game time, not wall time, and is cut down to whole frames: RunToState's default
    // of 120 s allows 7200 frames.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        return runner.RunUntil(done, static_cast<int64_t>(seconds * kFps));
    }
    // Adding 0.5 rounds to the nearest frame, so 0.01 s (0.6 of a frame) runs one frame instead of
    // none.
    void RunSeconds(double s) { runner.RunFrames(static_cast<int64_t>(s * kFps + 0.5)); }
    bool RunToState(play::GAMESTATE state, double seconds = 120) {
        return RunUntil([&] { return screen->state() == state; }, seconds);
    }

    services::fake::ScopedFakeServices fakes;
    Recorder recorder;
    play::PlayHandoffs::Registration registration = play::PlayHandoffs::Add(&recorder);
    engine::Engine engine;
    engine::HeadlessRunner runner;
    Playfield field;
    std::shared_ptr<catalogue::MenuSong> selected;

    engine::GameObject* cameraObject = nullptr;
    engine::Camera* camera = nullptr;
    play::Heath* heath = nullptr;
    engine::GameObject *gamePlayMenu = nullptr, *pauseMenu = nullptr, *winMenu = nullptr,
                       *lossMenu = nullptr, *intro = nullptr, *comboObject = nullptr;
    std::vector<engine::GameObject*> stars;
    engine::Text* scoreText = nullptr;
    engine::Text* status = nullptr;
    engine::Animator* comboAnimator = nullptr;
    presentation::Custom2DText* digits = nullptr;
    std::array<engine::GameObject*, 4> effects{};
    engine::AudioSource* dieSource = nullptr;
    engine::Animator* playerAnimator = nullptr;
    presentation::MukbangControl* mukbang = nullptr;
    presentation::CharacterControl* opponent = nullptr;
    play::SceneProcess* screen = nullptr;
    RecordedSuggestions* suggestions = nullptr;
    catalogue::ScoreManager* progress = nullptr;
};

}  // namespace play::testing
