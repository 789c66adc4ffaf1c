// The calibration screen "Calibration" from the pack's scene file, drawn offscreen at desktop,
// phone and tablet shapes with the banner the song menu left on screen: counting in, and the
// taps' result with its choice, all clear of the banner's strip.
#include "app/PlayRun.h"
#include "play/Calibration.h"
#include "support/app/BannerCheck.h"
#include "support/app/OffscreenWindow.h"

#include "platform/audio.h"
#include "platform/data_path.h"
#include "platform/engine/Resources.h"
#include "platform/render.h"
#include "platform/sdl/SdlApp.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Shape {
    const char* name;
    int width, height;
    engine::Screen::Insets safe;  // design pixels
};

class CalibrationSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
        fs::create_directories(kShots);
        const char* base = std::getenv("GAME_DATA_DIR");
        data_ = fs::path(base ? base : "/tmp") / fmt::format("calibration-scene-{}", getpid());
        fs::remove_all(data_);
        engine::SetDataPath(data_);
        engine::Settings::Shared().Reload();
    }
    void TearDown() override {
        app::testing::CloseOffscreenWindow(engine, window, audio);
        engine::Screen::SetSafeAreaInsets({});
        engine::Screen::SetDesignSize(1280, 720);
        engine::Resources::SetRoot({});
        engine::SetDataPath({});
        engine::Settings::Shared().Reload();
        fs::remove_all(data_);
    }
    void Open(const Shape& s) {
        app::testing::CloseOffscreenWindow(engine, window, audio);
        ASSERT_NO_FATAL_FAILURE(app::testing::OpenOffscreenWindow(engine, window, audio, s.width,
                                                                  s.height, s.safe));
        app::RegisterCalibrationScene(*engine);
        engine->RegisterScene("Menu", [](engine::Engine&) {});
        ASSERT_TRUE(engine->LoadSceneImmediately(app::kCalibrationScene));
        calibration = engine->FindObjectOfType<play::Calibration>();
        ASSERT_NE(calibration, nullptr);
        app::testing::ShowHouseBanner(*engine);
        Frame();
        ASSERT_TRUE(calibration->ready());
    }
    void Frame() { window->RunFrame(1.0 / 60); }
    const engine::FrameCapture& Shot(const std::string& name) {
        window->RequestCapture(kShots / (name + ".png"));
        Frame();
        return window->capture();
    }
    // Taps on the beats after the count-in, the i-th `lateMs(i)` after its beat by the click's
    // own clock, until all are in.
    template <class Late>
    bool TapAll(Late lateMs) {
        engine::AudioSource* click = calibration->metronome.get();
        const double beatMs = 60000.0 / calibration->bpm;
        int tap = 0;
        for (int frame = 0; frame < 60 * 30 && !calibration->done(); ++frame) {
            const int beat = play::Calibration::kCountInBeats + tap;
            if (click->isPlaying() && click->time() * 1000 >= beat * beatMs + lateMs(tap)) {
                calibration->Tap();
                ++tap;
            }
            Frame();
        }
        return calibration->done();
    }
    std::string Label(const char* name) const {
        engine::GameObject* o = engine->Find(name);
        auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : std::string("(no ") + name + ")";
    }

    const fs::path kShots = fs::path(GAME_SCREENSHOT_DIR);
    fs::path data_;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::SdlApp> window;
    std::unique_ptr<engine::AudioSystem> audio;
    play::Calibration* calibration = nullptr;
};

TEST_F(CalibrationSceneTest, AtEveryShapeTheCardAndItsChoiceStayClearOfTheBanner) {
    const Shape shapes[] = {
        {"1280x720", 1280, 720, {}},
        {"2400x1080", 2400, 1080, {48, 24, 0, 20}},
        {"1024x768", 1024, 768, {}},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        Open(s);
        Shot(fmt::format("calibration-{}", s.name));
        EXPECT_THAT(app::testing::UnderTheBanner(*engine), ::testing::IsEmpty());
        ASSERT_TRUE(TapAll([](int) { return 30.0; }));
        Frame();
        Shot(fmt::format("calibration-result-{}", s.name));
        EXPECT_TRUE(engine->Find("Choice")->activeInHierarchy());
        EXPECT_THAT(app::testing::UnderTheBanner(*engine), ::testing::IsEmpty());
    }
}

// Taps all over the beat, from far early to far late, give no offset to keep: the screen says
// they were too scattered, Keep is gone, and Again takes a steady try that is offered.
TEST_F(CalibrationSceneTest, TapsScatteredTooWidelyAreRefusedWithATryAgain) {
    Open({"1280x720", 1280, 720, {}});
    const double scattered[] = {-290, 267, -150, 200, 9,   -220, 120, -80,
                                250,  -260, 60, -30, 180, -199, 90,  -120};
    ASSERT_TRUE(TapAll([&](int i) { return scattered[i]; }));
    Frame();
    EXPECT_TRUE(calibration->tooScattered());
    EXPECT_GT(calibration->spread(), play::Calibration::kMaxSpreadMs);
    EXPECT_EQ(Label("Progress"), "Too scattered for an offset: try again");
    // Each tap lands in the first frame at or past its aim: up to a frame later.
    const auto [low, high] = std::minmax_element(calibration->errors().begin(),
                                                 calibration->errors().end());
    EXPECT_NEAR(*low, -290, 17);
    EXPECT_NEAR(*high, 267, 17);
    EXPECT_EQ(Label("Detail"),
              fmt::format("Your taps came {:+.0f} to {:+.0f} ms from the beat", *low, *high));
    ASSERT_NE(calibration->keepButton.get(), nullptr);
    EXPECT_FALSE(calibration->keepButton->activeInHierarchy());
    EXPECT_TRUE(engine->Find("Again")->activeInHierarchy());
    Shot("calibration-scattered");
    EXPECT_THAT(app::testing::UnderTheBanner(*engine), ::testing::IsEmpty());
    calibration->Keep();  // a key or a stray call keeps nothing
    Frame();
    EXPECT_EQ(engine->activeSceneName(), app::kCalibrationScene);
    EXPECT_FALSE(engine::settings::inputOffset.IsSet());

    calibration->Again();
    ASSERT_TRUE(TapAll([](int i) { return 25.0 + (i % 3) * 4; }));
    Frame();
    EXPECT_FALSE(calibration->tooScattered());
    EXPECT_TRUE(calibration->keepButton->activeInHierarchy());
    EXPECT_NE(Label("Progress").find("Suggested input offset"), std::string::npos);
}

}  // namespace
