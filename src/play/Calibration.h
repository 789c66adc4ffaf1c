// The calibration screen: it plays a metronome (a stem of the pack, built from a
// score as the songs are), counts in for a bar, then takes 16 taps on the beat. Each tap's error is
// its time against the nearest beat; the median of the 16 is offered as the input offset, which
// the player keeps (saved with the settings) or discards. Taps scattered too widely for the
// median to mean anything get no offer, only another try. The taps reach it through a pad bound
// to Tap(), as the lane buttons reach the lanes, so it measures the same path the judge sees.
#pragma once

#include "play/Screens.h"
#include "presentation/LoadingBar.h"

#include "platform/audio.h"
#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {
class Settings;
}

namespace play {

class Calibration : public engine::Component {
  public:
    // The taps asked for, and the count-in before them, in beats.
    static constexpr int kTaps = 16;
    static constexpr int kCountInBeats = 4;
    // The widest scatter an offset is offered for: the taps' median distance from their median.
    // A steady tapper stays within a few tens of ms; beyond this the median says little.
    static constexpr float kMaxSpreadMs = 40;

    // Scene settings.
    engine::Ref<engine::AudioSource> metronome;
    std::string stem = "calibration/Inst";   // the click's audio clip in the pack
    float bpm = 100;                         // its tempo
    float firstBeatMs = 0;                   // where its first beat falls in the stem
    engine::Ref<engine::Text> progressText;  // "Listen…", "5 / 16", the suggestion
    engine::Ref<engine::Text> detailText;    // how to tap; then where the taps fell
    engine::Ref<engine::Text> currentText;   // the offset now set; then what keeping does
    engine::Ref<engine::GameObject> choice;  // Keep and Discard, shown once the taps are in
    engine::Ref<engine::GameObject> tapPad;  // hidden once the taps are in
    engine::Ref<engine::GameObject> keepButton;  // hidden when the taps scatter too widely
    // Shown while the metronome's files are still on their way (optional).
    engine::Ref<presentation::LoadingBar> loadingBar;

    template <class V>
    void fields(V& v) {
        v("metronome", metronome);
        v("stem", stem);
        v("bpm", bpm);
        v("firstBeatMs", firstBeatMs);
        v("progressText", progressText);
        v("detailText", detailText);
        v("currentText", currentText);
        v("choice", choice);
        v("tapPad", tapPad);
        v("keepButton", keepButton);
        v("loadingBar", loadingBar);
        v.Method("Tap", &Calibration::Tap);
        v.Method("Keep", &Calibration::Keep);
        v.Method("Discard", &Calibration::Discard);
        v.Method("Again", &Calibration::Again);
    }

    // A tap on the pad (its pointer-down): its error against the nearest beat, when the count-in
    // is over and taps are still wanted.
    void Tap();
    // Saves the suggested offset as the player's input offset, then leaves for the menu.
    void Keep();
    // Leaves for the menu, the offset as it was.
    void Discard();
    // Starts over: the metronome from its start, no taps (after a failed fetch of the
    // metronome's files, asks for them again).
    void Again();

    // The errors taken so far (ms, positive late), and the suggestion once all are in.
    const std::vector<float>& errors() const { return errors_; }
    bool done() const { return static_cast<int>(errors_.size()) >= kTaps; }
    // The median of the errors, rounded to whole ms and kept to the setting's range.
    float suggestion() const { return suggestion_; }
    // The taps' scatter (Spread of the errors), and whether it is too wide for the median to
    // mean anything: then no offset is offered, only another try.
    float spread() const { return spread_; }
    bool tooScattered() const { return done() && spread_ > kMaxSpreadMs; }
    // The median of the distances of the values from their median (0 for none).
    static float Spread(const std::vector<float>& values);
    // Whether the stem could be loaded; the screen says so when not.
    bool ready() const { return ready_; }
    // The metronome's files are still on their way (platform/content.h); the screen waits.
    bool waitingForFiles() const { return waiting_; }
    // Why they could not be fetched; empty unless a fetch failed.
    const std::string& fetchProblem() const { return fetchProblem_; }
    // The median of a list of errors (the mean of the middle two for an even count).
    static float Median(std::vector<float> values);
    // Where Keep and Discard go next time the screen is left (the menu unless set; the settings
    // screen sets itself when it opens this one). Used once, then back to the menu.
    static void SetReturnScreen(engine::Engine& engine, Screen screen);

    // On a device that was never calibrated (no input offset in the settings file, the
    // environment or the command line), the output latency the audio output reports is the
    // input offset to start from: it is put in effect (rounded, kept to the setting's range) as
    // the player's choice, saved with the next save of the settings. Nothing happens where the
    // output reports nothing or an offset was set. Returns the offset put in effect.
    static std::optional<float> StartFromReportedLatency(
        engine::Settings& settings, const std::optional<engine::LatencyReport>& report);

  protected:
    void Start() override;

  private:
    double ClockMs() const;
    void Show();
    void Leave();
    void Prepare();
    engine::Routine Follow();
    engine::Routine WaitForFiles();

    std::vector<float> errors_;
    float suggestion_ = 0;
    float spread_ = 0;
    bool ready_ = false;
    bool waiting_ = false;
    std::string fetchProblem_;
    engine::RoutineHandle follow_;
};

}  // namespace play
