// The player-settings screen "Settings" from the pack's scene file, drawn offscreen at desktop,
// phone and tablet shapes and used by taps and key presses: each change is saved in the
// settings file at once, a key is bound by pressing it, keys that another lane or the game
// itself uses are refused with a reason, and its buttons reach calibration and the menu.
#include "app/PlayRun.h"
#include "menu/SettingsScreen.h"
#include "support/app/SceneWindowTest.h"
#include "support/app/BannerCheck.h"

#include "platform/audio.h"
#include "platform/engine/DataPath.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/sdl/SdlApp.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using app::testing::kDesktop;
using app::testing::kEveryShape;
using app::testing::Shape;
using menu::SettingsScreen;

class SettingsSceneTest : public app::testing::SceneWindowTest {
  protected:
    void SetUp() override {
        SceneWindowTest::SetUp();
        const char* base = std::getenv("GAME_DATA_DIR");
        data_ = fs::path(base ? base : "/tmp") / fmt::format("settings-scene-{}", getpid());
        fs::remove_all(data_);
        engine::SetDataPath(data_);
        engine::Settings::Shared().Reload();
    }
    void TearDown() override {
        SceneWindowTest::TearDown();
        engine::SetDataPath({});
        engine::Settings::Shared().Reload();
        engine::SoundVolumes::ApplySettings();
        fs::remove_all(data_);
    }
    void Open(const Shape& shape) {
        CloseWindow();
        ASSERT_NO_FATAL_FAILURE(OpenWindow(shape));
        app::RegisterSettingsScene(*engine);
        engine->RegisterScene("Menu", [this](engine::Engine&) { opened = "Menu"; });
        engine->RegisterScene("Calibration", [this](engine::Engine&) { opened = "Calibration"; });
        ASSERT_TRUE(engine->LoadSceneImmediately(app::kSettingsScene));
        ASSERT_TRUE(app::SettingsSceneLoaded(*engine));
        screen = engine->FindObjectOfType<SettingsScreen>();
        ASSERT_NE(screen, nullptr);
        // The banner the song menu asked for stays on screen over this one.
        app::testing::ShowHouseBanner(*engine);
        Frames(3);
    }
    using SceneWindowTest::Tap;
    void Tap(const char* name) {
        engine::GameObject* o = engine->Find(name);
        ASSERT_NE(o, nullptr) << name;
        Tap(o);
    }
    std::string FileText() const {
        std::ifstream in(engine::Settings::Shared().FilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Label(const char* name) {
        engine::GameObject* o = engine->Find(name);
        if (!o)
            return "(no " + std::string(name) + ")";
        auto* t = o->GetComponent<engine::Text>();
        if (!t && !o->transform()->children().empty())
            t = o->transform()->children()[0]->gameObject()->GetComponent<engine::Text>();
        return t ? t->text : "(no text)";
    }

    fs::path data_;
    SettingsScreen* screen = nullptr;
    std::string opened;
};

TEST_F(SettingsSceneTest, AtEveryShapeTheCardFitsTheSafeAreaWithTappableRows) {
    for (const Shape& s : kEveryShape) {
        SCOPED_TRACE(s.name);
        Open(s);
        const engine::FrameCapture& shot = Shot(fmt::format("settings-{}", s.name));
        ASSERT_EQ(shot.width, s.width);
        EXPECT_THAT(app::testing::UnderTheBanner(*engine), ::testing::IsEmpty());
        const engine::Rect card = RectOf(engine->Find("Card"));
        ExpectInsideSafeArea(card, "card");
        for (const char* button :
             {"Scroll speed up", "Key up 2", "Palette switch", "Calibrate", "Back", "Reset keys",
              "Effects volume down", "Effects volume up"}) {
            const engine::Rect r = RectOf(engine->Find(button));
            EXPECT_GE(r.height, 56) << button;  // a fingertip, in design pixels
            EXPECT_GE(r.x, card.x) << button;
            EXPECT_LE(r.xMax(), card.xMax()) << button;
            EXPECT_GE(r.y, card.y) << button;
            EXPECT_LE(r.yMax(), card.yMax()) << button;
        }
    }
}

TEST_F(SettingsSceneTest, EachChangeIsSavedAtOnceAndTheDefaultsWriteNothing) {
    Open(kDesktop);
    EXPECT_EQ(Label("Scroll speed value"), "1.00x");
    EXPECT_EQ(Label("Key left 1"), "D");
    EXPECT_EQ(Label("Key right 2"), "Right");
    EXPECT_FALSE(fs::exists(engine::Settings::Shared().FilePath()));

    Tap("Scroll speed up");
    Tap("Input offset down");
    Tap("Visual offset up");
    Tap("Visual offset up");
    Tap("Meter switch");
    Tap("Palette switch");
    Tap("Master volume down");
    Tap("Music volume down");
    Tap("Music volume down");
    Tap("Effects volume up");  // already at its loudest
    Tap("Effects volume down");
    EXPECT_EQ(engine::settings::scrollSpeed.Get(), 1.25);
    EXPECT_EQ(engine::settings::inputOffset.Get(), -5);
    EXPECT_EQ(engine::settings::visualOffset.Get(), 10);
    EXPECT_TRUE(engine::settings::hitErrorMeter.Get());
    EXPECT_EQ(engine::settings::lanePalette.Get(), "safe");
    EXPECT_EQ(Label("Scroll speed value"), "1.25x");
    EXPECT_EQ(Label("Meter switch"), "On");
    EXPECT_EQ(engine::settings::masterVolume.Get(), 90);
    EXPECT_EQ(engine::settings::musicVolume.Get(), 80);
    EXPECT_EQ(engine::settings::effectsVolume.Get(), 90);
    EXPECT_EQ(Label("Music volume value"), "80%");
    // Heard at once: what plays is scaled by them now.
    EXPECT_FLOAT_EQ(engine::SoundVolumes::Gain(engine::SoundKind::Music), 0.9f * 0.8f);
    EXPECT_FLOAT_EQ(engine::SoundVolumes::Gain(engine::SoundKind::Effects), 0.9f * 0.9f);
    auto* preview = engine->Find("Colour up")->GetComponent<engine::Image>();
    EXPECT_EQ(preview->sprite.path, "sprites/play/arrow-up-safe");

    const nlohmann::json file = nlohmann::json::parse(FileText());
    EXPECT_EQ(file["scrollSpeed"], 1.25);
    EXPECT_EQ(file["inputOffset"], -5);
    EXPECT_EQ(file["visualOffset"], 10);
    EXPECT_EQ(file["hitErrorMeter"], true);
    EXPECT_EQ(file["lanePalette"], "safe");
    EXPECT_EQ(file["masterVolume"], 90);
    EXPECT_EQ(file["musicVolume"], 80);
    EXPECT_EQ(file["effectsVolume"], 90);
    Shot("settings-changed");

    // What a fresh start reads back.
    engine::Settings::Shared().Reload();
    EXPECT_EQ(engine::settings::scrollSpeed.Get(), 1.25);
    EXPECT_EQ(engine::settings::lanePalette.Get(), "safe");
    EXPECT_EQ(engine::settings::musicVolume.Get(), 80);
}

TEST_F(SettingsSceneTest, AKeyIsBoundByPressingItAndKeysInUseAreRefusedWithAReason) {
    Open(kDesktop);
    engine::PointerInput& input = engine->input();

    Tap("Key up 1");
    EXPECT_EQ(screen->waitingSlot(), 4);
    EXPECT_TRUE(input.capturingKey());
    EXPECT_EQ(Label("Key up 1"), "...");
    EXPECT_TRUE(input.OfferKey("Space"));
    Frame();
    EXPECT_EQ(engine::settings::laneKeys.Get(), "D|Left,F|Down,Space|Up,K|Right");
    EXPECT_EQ(Label("Key up 1"), "Space");
    EXPECT_NE(FileText().find("\"laneKeys\": \"D|Left,F|Down,Space|Up,K|Right\""),
              std::string::npos)
        << FileText();

    struct Refused {
        const char* slot;
        const char* key;
        const char* reason;  // a part of the line shown
    };
    const Refused refused[] = {
        {"Key left 1", "K", "right lane"},
        {"Key left 2", "space", "up lane"},  // names compare without case
        {"Key down 1", "Escape", "pauses"},
        {"Key down 2", "F12", "screenshot"},
        {"Key right 1", "Left Ctrl", "Ctrl+Q"},
        {"Key right 2", "K", "already presses the right lane"},  // its own lane's other key
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.key);
        Tap(r.slot);
        ASSERT_TRUE(input.OfferKey(r.key));
        Frame();
        EXPECT_EQ(engine::settings::laneKeys.Get(), "D|Left,F|Down,Space|Up,K|Right");
        EXPECT_NE(screen->status().find(r.reason), std::string::npos) << screen->status();
        EXPECT_EQ(Label("Status"), screen->status());
        EXPECT_EQ(screen->waitingSlot(), -1);
    }
    Shot("settings-key-refused");

    // Tapping the waiting slot again keeps its key; nothing is left waiting for a key.
    Tap("Key down 1");
    Tap("Key down 1");
    EXPECT_FALSE(input.capturingKey());
    EXPECT_FALSE(input.OfferKey("G"));
    EXPECT_EQ(Label("Key down 1"), "F");

    Tap("Reset keys");
    EXPECT_EQ(engine::settings::laneKeys.Get(), engine::settings::laneKeys.spec.defaultValue);
    EXPECT_EQ(Label("Key up 1"), "J");
}

TEST_F(SettingsSceneTest, CalibrateOpensTheCalibrationScreenAndBackTheMenu) {
    Open(kDesktop);
    Tap("Calibrate");
    Frame();
    EXPECT_EQ(opened, "Calibration");
    Open(kDesktop);
    Tap("Back");
    Frame();
    EXPECT_EQ(opened, "Menu");
}

// Lane and slot both count from 0, so lane 3 with slot 1 is the right lane's second key.
struct RefusalCase {
    int lane, slot;
    const char* key;
    bool refused;
};

TEST(SettingsScreen, RefusalsAndStepsFollowTheSettingsForms) {
    engine::LaneKeys keys;
    ASSERT_TRUE(engine::ParseLaneKeys("D|Left,F|Down,J|Up,K|Right", keys));
    const RefusalCase cases[] = {
        {0, 0, "A", false},         {0, 0, "D", false},  // the key it has already
        {0, 1, "D", true},          {1, 0, "J", true},       {3, 1, "left", true},
        {2, 0, "Escape", true},     {2, 0, "AC Back", true}, {2, 0, "F12", true},
        {2, 0, "Right Ctrl", true}, {2, 0, ",", true},       {2, 0, "Keypad |", true},
        {2, 0, "", true},           {2, 0, "Q", false},  // Q alone is not Ctrl+Q
        {1, 1, "r", true},  // the quick restart
        {1, 1, "F11", true},  // full screen
    };
    for (const RefusalCase& c : cases) {
        const bool refused = !SettingsScreen::Refusal(keys, c.lane, c.slot, c.key).empty();
        EXPECT_EQ(refused, c.refused) << c.key << " on lane " << c.lane;
    }
    // Steps: on the grid, kept to the ranges (0.5 to 3 times, 500 ms either way).
    EXPECT_EQ(SettingsScreen::NextScroll(1, +1), 1.25);
    EXPECT_EQ(SettingsScreen::NextScroll(1.1, +1), 1.25);
    EXPECT_EQ(SettingsScreen::NextScroll(0.5, -1), 0.5);
    EXPECT_EQ(SettingsScreen::NextScroll(3, +1), 3);
    EXPECT_EQ(SettingsScreen::NextOffset(0, -1), -5);
    EXPECT_EQ(SettingsScreen::NextOffset(42, +1), 45);
    EXPECT_EQ(SettingsScreen::NextOffset(500, +1), 500);
    EXPECT_EQ(SettingsScreen::NextOffset(-500, -1), -500);
    EXPECT_EQ(SettingsScreen::NextVolume(100, +1), 100);
    EXPECT_EQ(SettingsScreen::NextVolume(100, -1), 90);
    EXPECT_EQ(SettingsScreen::NextVolume(43, +1), 50);
    EXPECT_EQ(SettingsScreen::NextVolume(0, -1), 0);
}

}  // namespace
