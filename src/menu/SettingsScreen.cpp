// The player-settings screen and the menu's option buttons.
#include "menu/SettingsScreen.h"
#include "play/ScreenRequests.h"

#include "play/Calibration.h"
#include "play/PlayerChoices.h"
#include "play/Practice.h"

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <fmt/format.h>

#include <strings.h>

#include <algorithm>
#include <cmath>

namespace menu {

// The handlers that change a setting work out the new value, pass it to Save and call Show, which
// redraws the labels from the stored settings, so the screen keeps no copy of them. Binding a key
// takes two steps: Bind notes the slot in waiting_ and asks the input for one key, then KeyPressed
// checks that key with Refusal and stores it. The menu's option buttons work the same way on the
// practice choice, which play::Practice holds.
GAME_REGISTER_COMPONENT(SettingsScreen);
GAME_REGISTER_COMPONENT(MenuOptions);

namespace {

constexpr const char* kLaneNames[] = {"left", "down", "up", "right"};

// The sizes are compared first because strncasecmp looks only at the first a.size() characters:
// without that, "F1" would match "F12".
bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string PaletteName(std::string_view palette) {
    return palette == "safe" ? "Colour-blind safe" : "Classic";
}

}  // namespace

std::string SettingsScreen::Refusal(const engine::LaneKeys& keys, int lane, int slot,
                                    std::string_view name) {
    if (name.empty())
        return "That key has no name to bind";
    if (SameKey(name, "Escape") || SameKey(name, "AC Back"))
        return fmt::format("{} pauses the game: it cannot press a lane", name);
    if (SameKey(name, "F12"))
        return "F12 saves a screenshot: it cannot press a lane";
    if (SameKey(name, "F11"))
        return "F11 switches full screen: it cannot press a lane";
    if (SameKey(name, "R"))
        return "R restarts the song: it cannot press a lane";
    if (SameKey(name, "Left Ctrl") || SameKey(name, "Right Ctrl"))
        return fmt::format("{} is for Ctrl+Q (quit): it cannot press a lane", name);
    if (name.size() > 32 || name.find_first_of(",|") != std::string_view::npos)
        return fmt::format("{} cannot be bound", name);
    for (int l = 0; l < 4; ++l) {
        for (int s = 0; s < engine::kLaneKeySlots; ++s) {
            if ((l == lane && s == slot) || !SameKey(keys[l][s], name))
                continue;
            return l == lane ? fmt::format("{} already presses the {} lane", name, kLaneNames[l])
                             : fmt::format("{} already presses the {} lane: bind that lane "
                                           "another key first",
                                           name, kLaneNames[l]);
        }
    }
    return {};
}

double SettingsScreen::NextScroll(double now, int direction) {
    const auto& spec = engine::settings::scrollSpeed.spec;
    const double steps = std::round(now / kScrollStep) + (direction > 0 ? 1 : -1);
    return std::clamp(steps * kScrollStep, spec.min, spec.max);
}

// Works as NextScroll does: 12 ms is 2.4 steps, rounded to 2, so up gives 15 and down gives 5.
// StepOffset uses it for the visual offset too, so both are clamped to the input offset's range.
double SettingsScreen::NextOffset(double now, int direction) {
    const auto& spec = engine::settings::inputOffset.spec;
    const double steps = std::round(now / kOffsetStepMs) + (direction > 0 ? 1 : -1);
    return std::clamp(steps * kOffsetStepMs, spec.min, spec.max);
}

void SettingsScreen::Start() {
    status_ = "Tap a key to change it, then press the new key";
    Show();
}

// A capture still pending is withdrawn, so the input is not left waiting for a key on behalf of a
// screen that is gone.
void SettingsScreen::OnDestroy() {
    if (waiting_ >= 0)
        gameObject()->engine().input().CancelKeyCapture();
    waiting_ = -1;
}

// The result tells whether the setting took the value, not whether it was written: a failed write
// still returns true, with a status line saying so. On false the status already holds the reason,
// so callers set their own line only on true.
bool SettingsScreen::Save(const char* key, const engine::SettingValue& value) {
    engine::Settings& settings = engine::Settings::Shared();
    std::string error;
    if (!settings.SetPlayerChoice(key, value, error)) {
        engine::Log::Error("Settings: {} is not changed: {}", key, error);
        status_ = "Not changed: " + error;
        return false;
    }
    if (!settings.Save()) {
        engine::Log::Error("Settings: {} could not be saved", key);
        status_ = "Changed for now, but it could not be saved";
    }
    return true;
}

void SettingsScreen::StepScroll(int direction) {
    Save("scrollSpeed", NextScroll(engine::settings::scrollSpeed.Get(), direction));
    Show();
}

// Any key other than "inputOffset" reads the visual offset. The string_view makes this a
// comparison of text, not of pointers.
void SettingsScreen::StepOffset(const char* key, int direction) {
    const double now = std::string_view(key) == "inputOffset" ? engine::settings::inputOffset.Get()
                                                               : engine::settings::visualOffset.Get();
    Save(key, NextOffset(now, direction));
    Show();
}

void SettingsScreen::StepVolume(const char* key, int direction) {
    const engine::IntegerSetting* setting =
        std::string_view(key) == "masterVolume"  ? &engine::settings::masterVolume
        : std::string_view(key) == "musicVolume" ? &engine::settings::musicVolume
                                                 : &engine::settings::effectsVolume;
    Save(key, static_cast<int64_t>(NextVolume(static_cast<int>(setting->Get()), direction)));
    // Heard at once, on what plays now too.
    engine::SoundVolumes::ApplySettings();
    Show();
}

int SettingsScreen::NextVolume(int now, int direction) {
    const int steps = static_cast<int>(std::lround(now / static_cast<double>(kVolumeStep)));
    return std::clamp((steps + (direction > 0 ? 1 : -1)) * kVolumeStep, 0, 100);
}

void SettingsScreen::ToggleMeter() {
    Save("hitErrorMeter", !engine::settings::hitErrorMeter.Get());
    Show();
}

// Any stored value other than "classic" leads back to "classic".
void SettingsScreen::NextPalette() {
    const std::string now = engine::settings::lanePalette.Get();
    Save("lanePalette", std::string(now == "classic" ? "safe" : "classic"));
    Show();
}

// Slots count lane by lane, so with two a lane slot 5 is lane 2 ("up"), second key. The range
// check comes first because the slot indexes kLaneNames below.
void SettingsScreen::Bind(int slot) {
    if (slot < 0 || slot >= 4 * engine::kLaneKeySlots)
        return;
    engine::PointerInput& input = gameObject()->engine().input();
    if (waiting_ == slot) {
        input.CancelKeyCapture();
        waiting_ = -1;
        status_ = "The key is as it was";
        Show();
        return;
    }
    waiting_ = slot;
    status_ = fmt::format("Press a key for the {} lane (tap the slot again to keep it)",
                          kLaneNames[slot / engine::kLaneKeySlots]);
    // The key may arrive after the screen has gone, so the callback holds a Ref to the object and
    // looks the component up again instead of keeping a plain pointer.
    engine::Ref<engine::GameObject> self(gameObject());
    input.CaptureNextKey([self](const std::string& name) {
        if (engine::GameObject* o = self.get()) {
            if (auto* screen = o->GetComponent<SettingsScreen>())
                screen->KeyPressed(name);
        }
    });
    Show();
}

void SettingsScreen::KeyPressed(const std::string& name) {
    // A key that arrives when no slot is waiting is dropped.
    if (waiting_ < 0)
        return;
    const int lane = waiting_ / engine::kLaneKeySlots;
    const int slot = waiting_ % engine::kLaneKeySlots;
    // Cleared before the checks, so a refused key ends the wait as well and Show draws the slot's
    // old key instead of "...". The player has to tap the slot again for another try.
    waiting_ = -1;
    // One setting holds the keys of all lanes, so the whole table is read, one entry is changed
    // and the whole is written back.
    engine::LaneKeys keys = play::PlayerChoices::FromSettings().laneKeys;
    if (std::string why = Refusal(keys, lane, slot, name); !why.empty()) {
        status_ = why;
        Show();
        return;
    }
    keys[lane][slot] = name;
    if (Save("laneKeys", engine::FormatLaneKeys(keys)))
        status_ = fmt::format("{} presses the {} lane", name, kLaneNames[lane]);
    Show();
}

// The pending capture is dropped first, so that the next key pressed does not change the defaults
// just restored.
void SettingsScreen::ResetKeys() {
    if (waiting_ >= 0)
        gameObject()->engine().input().CancelKeyCapture();
    waiting_ = -1;
    if (Save("laneKeys", std::string(engine::settings::laneKeys.spec.defaultValue)))
        status_ = "The keys are D F J K and the arrows again";
    Show();
}

void SettingsScreen::Calibrate() {
    engine::Engine& e = gameObject()->engine();
    if (!play::HasScreen(e, play::Screen::Calibration)) {
        status_ = "The calibration screen is not in this build";
        Show();
        return;
    }
    play::Open(e, play::CalibrationRequest{play::Screen::Settings});
}

void SettingsScreen::Back() {
    engine::Engine& e = gameObject()->engine();
    if (play::HasScreen(e, play::Screen::Menu))
        play::Open(e, play::Screen::Menu);
}

void SettingsScreen::Show() {
    namespace s = engine::settings;
    if (engine::Text* t = scrollText.get())
        t->SetText(fmt::format("{:.2f}x", s::scrollSpeed.Get()));
    if (engine::Text* t = inputOffsetText.get())
        t->SetText(fmt::format("{:+.0f} ms", s::inputOffset.Get()));
    if (engine::Text* t = visualOffsetText.get())
        t->SetText(fmt::format("{:+.0f} ms", s::visualOffset.Get()));
    if (engine::Text* t = meterText.get())
        t->SetText(s::hitErrorMeter.Get() ? "On" : "Off");
    if (engine::Text* t = masterVolumeText.get())
        t->SetText(fmt::format("{}%", s::masterVolume.Get()));
    if (engine::Text* t = musicVolumeText.get())
        t->SetText(fmt::format("{}%", s::musicVolume.Get()));
    if (engine::Text* t = effectsVolumeText.get())
        t->SetText(fmt::format("{}%", s::effectsVolume.Get()));
    const play::PlayerChoices choices = play::PlayerChoices::FromSettings();
    if (engine::Text* t = paletteText.get())
        t->SetText(PaletteName(choices.palette));
    constexpr const char* kArrows[] = {"sprites/play/arrow-left", "sprites/play/arrow-down",
                                       "sprites/play/arrow-up", "sprites/play/arrow-right"};
    for (size_t i = 0; i < paletteArrows.size(); ++i) {
        if (engine::Image* image = paletteArrows[i].get()) {
            const std::string path = play::PlayerChoices::PaletteSprite(kArrows[i], choices.palette);
            image->sprite = engine::AssetField<engine::Sprite>(
                path, engine::Resources::Load<engine::Sprite>(path));
        }
    }
    for (size_t i = 0; i < keyTexts.size(); ++i) {
        engine::Text* t = keyTexts[i].get();
        if (!t)
            continue;
        const std::string& key = choices.laneKeys[i / engine::kLaneKeySlots][i % engine::kLaneKeySlots];
        t->SetText(static_cast<int>(i) == waiting_ ? std::string("...") : key.empty() ? "-" : key);
    }
    if (engine::Text* t = statusText.get())
        t->SetText(status_);
}

std::string MenuOptions::Label() {
    engine::Engine& e = gameObject()->engine();
    if (!play::Practice::chosen(e))
        return "Normal play";
    return fmt::format("Practice {}x", play::Practice::rate(e) == 1.0f   ? "1.0"
                                       : play::Practice::rate(e) == 0.9f ? "0.9"
                                                                         : "0.75");
}

void MenuOptions::Next() {
    engine::Engine& e = gameObject()->engine();
    // Normal, then the rates from the full one down.
    if (!play::Practice::chosen(e))
        play::Practice::Choose(e, 1.0f);
    else if (play::Practice::rate(e) == 1.0f)
        play::Practice::Choose(e, 0.9f);
    else if (play::Practice::rate(e) == 0.9f)
        play::Practice::Choose(e, 0.75f);
    else
        play::Practice::Clear(e);
    engine::Log::Info("Menu: {}", Label());
    Show();
}

void MenuOptions::OpenSettings() {
    engine::Engine& e = gameObject()->engine();
    if (play::HasScreen(e, play::Screen::Settings))
        play::Open(e, play::Screen::Settings);
}

void MenuOptions::Start() {
    // Without a time-stretcher there are no practice rates: the choice is not offered.
    if (!engine::AudioCanStretchTime()) {
        play::Practice::Clear(gameObject()->engine());
        if (engine::Image* p = plate.get())
            p->gameObject()->SetActive(false);
    }
    Show();
}

void MenuOptions::Show() {
    engine::Engine& e = gameObject()->engine();
    if (engine::Text* t = label.get())
        t->SetText(Label());
    if (engine::Image* p = plate.get())
        p->color = play::Practice::chosen(e) ? practiceColor : normalColor;
}

}  // namespace menu
