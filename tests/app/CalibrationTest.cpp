// The calibration screen from the pack's scene file, tapped by a player who is always 40 ms late:
// before it the taps are judged late, the screen offers about 40 ms, and kept, the same taps
// are judged Sick. The settings go to a data folder of the test's own.
#include "app/PlayRun.h"
#include "play/Calibration.h"
#include "play/PlayHarness.h"
#include "support/ScriptedContent.h"

#include "platform/audio.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/data_path.h"
#include "platform/engine/Resources.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/input.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using play::PressState;

// Used both for the taps on the chart and for the taps on the calibration screen. The two must be
// equally late, or the offset learned on the screen would not cancel the error in the chart.
constexpr float kLateMs = 40;

// A data folder of the test's own, so the kept offset reaches no other test.
class OwnDataFolder {
  public:
    // The process id keeps test processes running side by side apart. The folder is emptied first
    // in case an earlier process with the same id left one behind, and the settings are reloaded
    // only once the path points at it, so they start without saved values.
    OwnDataFolder()
        : folder_(fs::temp_directory_path() /
                  fs::path("calibration-test-" + std::to_string(::getpid()))) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        engine::SetDataPath(folder_);
        engine::Settings::Shared().Reload();
    }
    // The path is reset and the settings reloaded before the folder goes, so the shared settings
    // don't keep this test's values for the tests that follow.
    ~OwnDataFolder() {
        engine::SetDataPath({});
        engine::Settings::Shared().Reload();
        fs::remove_all(folder_);
    }
    const fs::path& folder() const { return folder_; }

  private:
    fs::path folder_;
};

// Sixteen taps, lanes in turn, each pressed in the first frame 40 ms or more past its note:
// their errors, grades and misses, with the input offset the settings hold.
struct ChartRun {
    // In milliseconds and signed: positive when the tap came after its note.
    std::vector<float> errors;
    std::vector<PressState> grades;
    size_t misses = 0;
};
// Plays the chart in a harness of its own, so the settings are all that connects one run with the
// next.
ChartRun PlayLate() {
    using namespace playtest;
    PlayHarness h;
    std::vector<N> notes;
    // Notes at 1000, 1437 and so on up to 7555 ms. A lane comes round again after 4 * 437 = 1748
    // ms, long after its key was released.
    for (int i = 0; i < 16; ++i)
        notes.push_back({1000 + i * 437, i % 4, 0});
    ChartRun run;
    h.reader().callback_tap = [&](const play::MusicNote&, float e) { run.errors.push_back(e); };
    EXPECT_TRUE(h.Load(ChartJson({{true, notes}})));
    for (const N& n : notes) {
        // Rounded up, so a tap is at least 40 ms late and less than one frame more. Rounding down
        // could make it earlier than 40 ms and break the lower bound the test checks.
        const auto frame =
            kMusicFrame + static_cast<int64_t>(std::ceil((n.start + kLateMs) / kFrameMs));
        h.Down(frame, n.direction);
        h.Up(frame + 3, n.direction);
    }
    // One second past the last note, so that a note left unhit has time to be counted as a loss.
    h.RunTo(FrameAt(notes.back().start + 1000));
    for (const Event& e : h.Of("correct"))
        run.grades.push_back(e.grade);
    run.misses = h.Of("loss").size();
    return run;
}

TEST(Calibration, ALateTapperIsJudgedLateThenSickOnceTheSuggestedOffsetIsKept) {
    OwnDataFolder data;
    engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);

    const ChartRun before = PlayLate();
    ASSERT_EQ(before.grades.size(), 16u);
    EXPECT_EQ(before.misses, 0u);
    for (float e : before.errors)
        EXPECT_GE(e, kLateMs);
    EXPECT_GT(std::count(before.grades.begin(), before.grades.end(), PressState::Good), 0)
        << "every 40 ms late tap graded Sick: the test shows nothing";

    {
        engine::Engine engine;
        auto audio = engine::AudioSystem::CreateVirtual();
        audio->AttachTo(engine);
        app::RegisterCalibrationScene(engine);
        bool menu = false;
        engine.RegisterScene("Menu", [&](engine::Engine&) { menu = true; });
        ASSERT_TRUE(engine.LoadSceneImmediately(app::kCalibrationScene));
        ASSERT_TRUE(app::CalibrationSceneLoaded(engine));
        auto* calibration = engine.FindObjectOfType<play::Calibration>();
        ASSERT_NE(calibration, nullptr);
        engine::GameObject* pad = engine.Find("Tap pad");
        ASSERT_NE(pad, nullptr);
        engine::AudioSource* click = calibration->metronome.get();
        ASSERT_NE(click, nullptr);
        // The output reports its latency, as a browser does: the result shows it beside the
        // measure.
        audio->virtualDevice()->SetReportedLatency(engine::LatencyReport{21.4, "the browser"});

        // Every beat from the first, count-in included, 40 ms late by the click's own clock.
        const double beatMs = 60000.0 / calibration->bpm;
        int next = 0;
        bool lift = false;
        engine.AddFrameHook(engine::FramePhase::FrameStart, [&] {
            engine::PointerEvent e;
            e.pointerId = 5;
            e.target.Reset(pad);
            if (lift) {
                e.phase = engine::PointerPhase::Up;
                engine.input().Queue(e);
                lift = false;
            } else if (click->isPlaying() && click->time() * 1000 >= next * beatMs + kLateMs) {
                e.phase = engine::PointerPhase::Down;
                engine.input().Queue(e);
                lift = true;
                ++next;
            }
        });
        engine::HeadlessRunner runner(engine, 1.0 / playtest::kFps);
        runner.RunFrame();
        ASSERT_TRUE(calibration->ready());
        ASSERT_TRUE(runner.RunUntil([&] { return calibration->done(); }, 64 * 30));
        // The four beats of the count-in were not counted.
        EXPECT_EQ(next, play::Calibration::kCountInBeats + play::Calibration::kTaps);
        for (float e : calibration->errors()) {
            EXPECT_GE(e, kLateMs - 0.01f);
            EXPECT_LT(e, kLateMs + playtest::kFrameMs + 0.01f);
        }
        const float suggested = calibration->suggestion();
        EXPECT_GE(suggested, kLateMs);
        EXPECT_LE(suggested, kLateMs + playtest::kFrameMs);
        EXPECT_EQ(suggested, std::round(suggested));
        EXPECT_TRUE(engine.Find("Choice")->activeSelf());
        EXPECT_FALSE(pad->activeSelf());
        ASSERT_NE(calibration->detailText.get(), nullptr);
        EXPECT_NE(calibration->detailText->text.find(
                      "\nMeasured +" + std::to_string(static_cast<int>(suggested)) +
                      " ms; the browser reports 21 ms of output latency"),
                  std::string::npos)
            << calibration->detailText->text;

        calibration->Keep();
        runner.RunFrame();
        EXPECT_TRUE(menu);
        EXPECT_EQ(engine::settings::inputOffset.Get(), suggested);
        // Saved with the player's settings.
        std::ifstream file(engine::Settings::Shared().FilePath());
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_NE(text.str().find("\"inputOffset\""), std::string::npos) << text.str();
        audio->Detach();
    }
    // What a fresh start reads back.
    engine::Settings::Shared().Reload();
    const float kept = static_cast<float>(engine::settings::inputOffset.Get());
    EXPECT_GE(kept, kLateMs);

    const ChartRun after = PlayLate();
    EXPECT_EQ(after.grades, std::vector<PressState>(16, PressState::Sick));
    EXPECT_EQ(after.misses, 0u);
    for (float e : after.errors)
        EXPECT_LE(std::fabs(e), playtest::kFrameMs);
    engine::Resources::SetRoot({});
}

TEST(Calibration, DiscardLeavesTheOffsetAndTheMedianTakesTheMiddle) {
    EXPECT_EQ(play::Calibration::Median({}), 0);
    EXPECT_EQ(play::Calibration::Median({5}), 5);
    EXPECT_EQ(play::Calibration::Median({9, 1, 5}), 5);
    EXPECT_EQ(play::Calibration::Median({40, 1000, 42, 44}), 43);  // one wild tap moves nothing
    // The scatter: the middle distance from the median, which a wild tap or two does not move.
    EXPECT_EQ(play::Calibration::Spread({}), 0);
    EXPECT_EQ(play::Calibration::Spread({40, 40, 40}), 0);
    EXPECT_EQ(play::Calibration::Spread({30, 40, 50, 900}), 10);
    EXPECT_EQ(play::Calibration::Spread({-299, -150, 9, 120, 267}), 159);

    OwnDataFolder data;
    engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    engine::Engine engine;
    auto audio = engine::AudioSystem::CreateVirtual();
    audio->AttachTo(engine);
    app::RegisterCalibrationScene(engine);
    engine.RegisterScene("Menu", [](engine::Engine&) {});
    ASSERT_TRUE(engine.LoadSceneImmediately(app::kCalibrationScene));
    auto* calibration = engine.FindObjectOfType<play::Calibration>();
    ASSERT_NE(calibration, nullptr);
    engine::HeadlessRunner runner(engine);
    runner.RunFrames(10);
    // Keep before the taps are in does nothing; Discard leaves, saving nothing.
    calibration->Keep();
    runner.RunFrame();
    EXPECT_EQ(engine.activeSceneName(), app::kCalibrationScene);
    calibration->Discard();
    runner.RunFrame();
    EXPECT_EQ(engine.activeSceneName(), "Menu");
    EXPECT_FALSE(fs::exists(engine::Settings::Shared().FilePath()));
    EXPECT_EQ(engine::settings::inputOffset.Get(), 0);
    audio->Detach();
    engine::Resources::SetRoot({});
}

}  // namespace

TEST(Calibration, ThePadTakesSpaceAndThePlayersOwnLaneKeys) {
    OwnDataFolder data;
    engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    std::string error;
    // Commas part the four lanes and a bar parts the keys of one lane. The choice is made before
    // the scene loads, so the pad is built with it.
    ASSERT_TRUE(engine::Settings::Shared().SetPlayerChoice(
        "laneKeys", std::string("A|Left,S,Semicolon|Up,L|Right"), error))
        << error;
    engine::Engine engine;
    auto audio = engine::AudioSystem::CreateVirtual();
    audio->AttachTo(engine);
    app::RegisterCalibrationScene(engine);
    ASSERT_TRUE(engine.LoadSceneImmediately(app::kCalibrationScene));
    engine::HeadlessRunner runner(engine, 1.0 / playtest::kFps);
    runner.RunFrame();
    auto* binding = engine.Find("Tap pad")->GetComponent<engine::KeyBinding>();
    ASSERT_NE(binding, nullptr);
    // Space first, then the keys of all lanes in order with their grouping gone: 1 + 2 + 1 + 2 + 2
    // = 8 keys, each of which taps the one pad.
    EXPECT_EQ(binding->keys, (std::vector<std::string>{"Space", "A", "Left", "S", "Semicolon",
                                                       "Up", "L", "Right"}));
    audio->Detach();
    engine::Resources::SetRoot({});
}

// Where the pack's files come on demand: the screen shows its bar until the metronome's are here,
// then plays it; a failed fetch is said on the screen, with Again (which asks once more) and
// Discard (back to the menu).
TEST(Calibration, TheScreenWaitsForTheMetronomesFilesAndSaysWhenTheyCannotBeFetched) {
    OwnDataFolder data;
    engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    testing_support::ScopedScriptedContent content;
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the fetch fails" : "the files come");
        content->Missing("calibration", 900);
        engine::Engine engine;
        auto audio = engine::AudioSystem::CreateVirtual();
        audio->AttachTo(engine);
        app::RegisterCalibrationScene(engine);
        engine.RegisterScene("Menu", [](engine::Engine&) {});
        ASSERT_TRUE(engine.LoadSceneImmediately(app::kCalibrationScene));
        auto* calibration = engine.FindObjectOfType<play::Calibration>();
        ASSERT_NE(calibration, nullptr);
        engine::HeadlessRunner runner(engine, 1.0 / playtest::kFps);
        runner.RunFrames(30);
        engine::GameObject* pad = calibration->tapPad.get();
        ASSERT_NE(pad, nullptr);
        ASSERT_NE(calibration->loadingBar.get(), nullptr);
        engine::GameObject* bar = calibration->loadingBar->gameObject();
        EXPECT_TRUE(calibration->waitingForFiles());
        EXPECT_FALSE(calibration->ready());
        EXPECT_TRUE(bar->activeSelf());
        EXPECT_FALSE(pad->activeSelf());
        EXPECT_FALSE(calibration->metronome->isPlaying());
        EXPECT_EQ(calibration->progressText->text, "Loading the metronome...");
        const int asked = content->fetches("calibration");
        EXPECT_GE(asked, 1);
        if (!fails) {
            content->Here("calibration");
            runner.RunFrames(2);
            EXPECT_FALSE(calibration->waitingForFiles());
            EXPECT_TRUE(calibration->ready());
            EXPECT_FALSE(bar->activeSelf());
            EXPECT_TRUE(pad->activeSelf());
            EXPECT_TRUE(calibration->metronome->isPlaying());
        } else {
            content->Fail("calibration", "content/calibration/Inst.ogg: 503 Service Unavailable");
            runner.RunFrames(2);
            EXPECT_FALSE(calibration->waitingForFiles());
            EXPECT_FALSE(calibration->ready());
            EXPECT_FALSE(bar->activeSelf());
            EXPECT_EQ(calibration->progressText->text, "The metronome could not be loaded");
            EXPECT_EQ(calibration->detailText->text,
                      "content/calibration/Inst.ogg: 503 Service Unavailable");
            EXPECT_TRUE(calibration->choice->activeSelf());
            EXPECT_FALSE(calibration->keepButton->activeSelf());
            runner.RunFrames(30);
            EXPECT_EQ(content->fetches("calibration"), asked);
            calibration->Again();
            runner.RunFrame();
            EXPECT_EQ(content->fetches("calibration"), asked + 1);
            EXPECT_TRUE(calibration->waitingForFiles());
            calibration->Discard();
            runner.RunFrame();
            EXPECT_EQ(engine.activeSceneName(), "Menu");
        }
        audio->Detach();
    }
    engine::Resources::SetRoot({});
}

// A device never calibrated starts from the output latency its platform reports; an offset set
// anywhere stays, and so does one already started from a report.
TEST(Calibration, AnUncalibratedDeviceStartsFromTheReportedLatency) {
    using Report = std::optional<engine::LatencyReport>;
    struct Case {
        const char* what;
        const char* file;  // the settings file's contents
        Report report;
        std::optional<float> started;
        double offset;  // in effect afterwards
    } cases[] = {
        {"no report (the desktop)", "{}", std::nullopt, std::nullopt, 0},
        {"a report, rounded", "{}", engine::LatencyReport{43.7, "the browser"}, 44.0f, 44},
        {"a report past the range", "{}", engine::LatencyReport{900, "the browser"}, 500.0f, 500},
        {"calibrated before", R"({"inputOffset": -12})", engine::LatencyReport{43.7, "the browser"},
         std::nullopt, -12},
    };
    OwnDataFolder own;
    for (const Case& c : cases) {
        std::ofstream(own.folder() / "settings.json") << c.file;
        engine::Settings settings(engine::Settings::GameTable(), own.folder());
        EXPECT_EQ(play::Calibration::StartFromReportedLatency(settings, c.report), c.started)
            << c.what;
        EXPECT_EQ(settings.Get(engine::settings::inputOffset), c.offset) << c.what;
        if (!c.report)
            continue;
        // Once started (or set), a later report changes nothing.
        EXPECT_EQ(play::Calibration::StartFromReportedLatency(
                      settings, engine::LatencyReport{7, "the browser"}),
                  std::nullopt)
            << c.what;
        EXPECT_EQ(settings.Get(engine::settings::inputOffset), c.offset) << c.what;
        if (!c.started)
            continue;
        // The start is the device's, not the player's: a later save of another choice leaves it
        // out of the file, and a calibration still counts as the first.
        std::string error;
        ASSERT_TRUE(settings.SetPlayerChoice("musicVolume", int64_t{50}, error)) << error;
        ASSERT_TRUE(settings.Save());
        std::ifstream in(own.folder() / "settings.json");
        const std::string saved((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(saved.find("musicVolume"), std::string::npos) << saved;
        EXPECT_EQ(saved.find("inputOffset"), std::string::npos) << c.what << ": " << saved;
        EXPECT_EQ(settings.Source(engine::settings::inputOffset.spec),
                  engine::SettingSource::Default)
            << c.what;
    }
}
