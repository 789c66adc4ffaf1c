// The player-settings screen, reached from the song menu: the scroll speed, the input
// and visual offsets, the hit-error meter, the master, music and effects volumes (heard at
// once), the lane colours and the lane keys, each saved with
// the settings (settings.json in the data folder) as soon as it is changed; a button opens the
// calibration screen, which comes back here, and Back returns to the menu.
//
// A key is bound by tapping its slot (two a lane) and pressing the key: a key that already
// presses another lane, or one of the game's own keys (Escape, F12, the Ctrl of Ctrl+Q), is
// refused with a line that says why, and the binding stays as it was.
#pragma once

#include "platform/fields.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <array>
#include <string>
#include <string_view>

namespace menu {

class SettingsScreen : public engine::Component {
  public:
    static constexpr float kScrollStep = 0.25f;
    static constexpr double kOffsetStepMs = 5;
    static constexpr int kVolumeStep = 10;  // percent

    // Scene settings.
    engine::Ref<engine::Text> scrollText;
    engine::Ref<engine::Text> inputOffsetText;
    engine::Ref<engine::Text> visualOffsetText;
    engine::Ref<engine::Text> meterText;
    engine::Ref<engine::Text> masterVolumeText;
    engine::Ref<engine::Text> musicVolumeText;
    engine::Ref<engine::Text> effectsVolumeText;
    engine::Ref<engine::Text> paletteText;
    engine::Ref<engine::Text> statusText;
    // Lane by lane, the first key then the second: the slots' labels.
    std::array<engine::Ref<engine::Text>, 8> keyTexts;
    // The four lanes' arrows, drawn in the palette chosen.
    std::array<engine::Ref<engine::Image>, 4> paletteArrows;

    template <class V>
    void fields(V& v) {
        v("scrollText", scrollText);
        v("inputOffsetText", inputOffsetText);
        v("visualOffsetText", visualOffsetText);
        v("meterText", meterText);
        v("masterVolumeText", masterVolumeText);
        v("musicVolumeText", musicVolumeText);
        v("effectsVolumeText", effectsVolumeText);
        v("paletteText", paletteText);
        v("statusText", statusText);
        v("keyTexts", keyTexts);
        v("paletteArrows", paletteArrows);
        v.Method("ScrollDown", &SettingsScreen::ScrollDown);
        v.Method("ScrollUp", &SettingsScreen::ScrollUp);
        v.Method("InputOffsetDown", &SettingsScreen::InputOffsetDown);
        v.Method("InputOffsetUp", &SettingsScreen::InputOffsetUp);
        v.Method("VisualOffsetDown", &SettingsScreen::VisualOffsetDown);
        v.Method("VisualOffsetUp", &SettingsScreen::VisualOffsetUp);
        v.Method("ToggleMeter", &SettingsScreen::ToggleMeter);
        v.Method("MasterVolumeDown", &SettingsScreen::MasterVolumeDown);
        v.Method("MasterVolumeUp", &SettingsScreen::MasterVolumeUp);
        v.Method("MusicVolumeDown", &SettingsScreen::MusicVolumeDown);
        v.Method("MusicVolumeUp", &SettingsScreen::MusicVolumeUp);
        v.Method("EffectsVolumeDown", &SettingsScreen::EffectsVolumeDown);
        v.Method("EffectsVolumeUp", &SettingsScreen::EffectsVolumeUp);
        v.Method("NextPalette", &SettingsScreen::NextPalette);
        v.Method("Bind", &SettingsScreen::Bind);
        v.Method("ResetKeys", &SettingsScreen::ResetKeys);
        v.Method("Calibrate", &SettingsScreen::Calibrate);
        v.Method("Back", &SettingsScreen::Back);
    }

    void ScrollDown() { StepScroll(-1); }
    void ScrollUp() { StepScroll(+1); }
    void InputOffsetDown() { StepOffset("inputOffset", -1); }
    void InputOffsetUp() { StepOffset("inputOffset", +1); }
    void VisualOffsetDown() { StepOffset("visualOffset", -1); }
    void VisualOffsetUp() { StepOffset("visualOffset", +1); }
    void MasterVolumeDown() { StepVolume("masterVolume", -1); }
    void MasterVolumeUp() { StepVolume("masterVolume", +1); }
    void MusicVolumeDown() { StepVolume("musicVolume", -1); }
    void MusicVolumeUp() { StepVolume("musicVolume", +1); }
    void EffectsVolumeDown() { StepVolume("effectsVolume", -1); }
    void EffectsVolumeUp() { StepVolume("effectsVolume", +1); }
    void ToggleMeter();
    void NextPalette();
    // Waits for the next key for slot (lane × 2 + 0 for the first key, 1 for the second); the
    // same slot again stops waiting.
    void Bind(int slot);
    // Offered a key by name while waiting (the platform's key capture calls it).
    void KeyPressed(const std::string& name);
    void ResetKeys();
    void Calibrate();
    void Back();

    // The slot waiting for a key, or -1.
    int waitingSlot() const { return waiting_; }
    const std::string& status() const { return status_; }

    // Why `name` cannot press `lane` in the slot, given the keys bound now; empty when it can.
    static std::string Refusal(const engine::LaneKeys& keys, int lane, int slot,
                               std::string_view name);
    // The scroll speed one step faster (+1) or slower (-1), on the grid of kScrollStep, kept to
    // the setting's range; the offsets alike on kOffsetStepMs.
    static double NextScroll(double now, int direction);
    static double NextOffset(double now, int direction);
    // A volume one kVolumeStep louder (+1) or quieter (-1), on its grid, kept to 0-100 %.
    static int NextVolume(int now, int direction);

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    void StepScroll(int direction);
    void StepOffset(const char* key, int direction);
    void StepVolume(const char* key, int direction);
    bool Save(const char* key, const engine::SettingValue& value);
    void Show();

    int waiting_ = -1;
    std::string status_;
};

// The song menu's two option buttons. The practice choice: each tap goes on to the next of
// Normal, 1.0x, 0.9x and 0.75x practice, for the songs picked from then on (and their retries),
// until changed again; the button says which, and turns to the practice colour while a practice
// rate is chosen. And the settings button, which opens the player-settings screen.
class MenuOptions : public engine::Component {
  public:
    engine::Ref<engine::Text> label;
    engine::Ref<engine::Image> plate;
    engine::Color normalColor{1, 1, 1, 1};
    engine::Color practiceColor{1, 0.72f, 0.2f, 1};

    template <class V>
    void fields(V& v) {
        v("label", label);
        v("plate", plate);
        v("normalColor", normalColor);
        v("practiceColor", practiceColor);
        v.Method("Next", &MenuOptions::Next);
        v.Method("OpenSettings", &MenuOptions::OpenSettings);
    }

    void Next();
    // Opens the player-settings screen.
    void OpenSettings();
    // What the button says for the choice now.
    std::string Label();

  protected:
    void Start() override;

  private:
    void Show();
};

}  // namespace menu
