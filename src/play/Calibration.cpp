// The calibration screen.
#include "play/Calibration.h"

#include "play/PlaySession.h"
#include "play/PlayerChoices.h"

#include "platform/content.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/settings.h"
#include "platform/time.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace play {

// Measures taps against a looping click and turns them into an offset to keep or discard. Start
// loads the click and calls Again, which clears the round, starts the sound and launches Follow.
// Tap appends to errors_, and done(), which looks only at the size of that list, switches Tap,
// Show and Follow from measuring to offering the result. Keep and Discard both end in Leave. When
// ready_ is false no round starts and taps are ignored.
GAME_REGISTER_COMPONENT(Calibration);

namespace {

// "the pad, Space, D F J K or an arrow" with the default keys; the player's own otherwise.
std::string LaneKeysHint() {
    const PlayerChoices choices = PlayerChoices::FromSettings();
    if (choices.laneKeys == PlayerChoices::Defaults().laneKeys)
        return "Tap with every click: the pad, Space, D F J K or an arrow";
    std::string keys;
    for (const auto& lane : choices.laneKeys) {
        // Only the first key of each lane is named, to keep the hint short; empty ones add no
        // text.
        if (!keys.empty())
            keys += ' ';
        keys += lane[0];
    }
    return fmt::format("Tap with every click: the pad, Space or a lane key ({})", keys);
}

}  // namespace

// Works on its own copy, so sorting leaves the caller's order alone. An outlier has little pull:
// {10, 20, 30, 100} gives (20 + 30) / 2 = 25. An empty list gives 0.
float Calibration::Median(std::vector<float> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

float Calibration::Spread(const std::vector<float>& values) {
    const float middle = Median(values);
    std::vector<float> distances;
    distances.reserve(values.size());
    for (float v : values)
        distances.push_back(std::fabs(v - middle));
    return Median(std::move(distances));
}

void Calibration::Start() {
    // Where the pack's files are fetched as they are wanted, the screen waits for the
    // metronome's, with its bar; on the desktop they are here.
    const std::string_view folder = engine::ContentFolderOf(stem);
    if (!engine::ContentOnDemand::Current().Want({folder}).here()) {
        follow_ = StartRoutine(WaitForFiles());
        return;
    }
    Prepare();
}

engine::Routine Calibration::WaitForFiles() {
    waiting_ = true;
    fetchProblem_.clear();
    if (engine::GameObject* pad = tapPad.get())
        pad->SetActive(false);
    if (engine::GameObject* c = choice.get())
        c->SetActive(false);
    if (engine::Text* t = progressText.get())
        t->SetText("Loading the metronome...");
    const std::string folder(engine::ContentFolderOf(stem));
    engine::ContentOnDemand& content = engine::ContentOnDemand::Current();
    engine::ContentState files = content.Want({folder});
    while (!files.here() && !files.failed()) {
        if (presentation::LoadingBar* bar = loadingBar.get())
            bar->Show(files);
        co_await engine::NextFrame();
        files = content.StateOf({folder});
    }
    waiting_ = false;
    if (presentation::LoadingBar* bar = loadingBar.get())
        bar->Hide();
    if (files.failed()) {
        // Again asks once more; Discard (and the back key) leave.
        fetchProblem_ = files.problem;
        engine::Log::Error("Calibration: the metronome {} could not be fetched: {}", stem,
                           fetchProblem_);
        if (engine::Text* t = progressText.get())
            t->SetText("The metronome could not be loaded");
        if (engine::Text* t = detailText.get())
            t->SetText(fetchProblem_);
        if (engine::GameObject* c = choice.get())
            c->SetActive(true);
        if (engine::GameObject* keep = keepButton.get())
            keep->SetActive(false);
        co_return;
    }
    // This routine is over: the screen's own routine (Follow) takes its handle.
    follow_ = {};
    Prepare();
}

void Calibration::Prepare() {
    engine::AudioSource* source = metronome.get();
    auto clip = engine::Resources::Load<engine::AudioClip>(stem);
    ready_ = source && clip && bpm > 0;
    if (!ready_) {
        engine::Log::Error("Calibration: the metronome {} cannot be played", stem);
        if (engine::Text* t = progressText.get())
            t->SetText(fmt::format("The metronome ({}) is missing", stem));
        if (engine::GameObject* pad = tapPad.get())
            pad->SetActive(false);
        return;
    }
    source->SetClip(std::move(clip));
    // The pad takes Space and whatever keys the player presses the lanes with.
    if (engine::GameObject* pad = tapPad.get()) {
        if (auto* binding = pad->GetComponent<engine::KeyBinding>()) {
            std::vector<std::string> keys = {"Space"};
            for (const auto& lane : PlayerChoices::FromSettings().laneKeys) {
                for (const std::string& k : lane) {
                    if (!k.empty() && std::find(keys.begin(), keys.end(), k) == keys.end())
                        keys.push_back(k);
                }
            }
            binding->keys = std::move(keys);
        }
    }
    Again();
}

void Calibration::Again() {
    if (!fetchProblem_.empty() && !waiting_) {
        if (follow_)
            StopRoutine(follow_);
        follow_ = StartRoutine(WaitForFiles());
        return;
    }
    errors_.clear();
    suggestion_ = 0;
    spread_ = 0;
    if (engine::GameObject* c = choice.get())
        c->SetActive(false);
    if (engine::GameObject* pad = tapPad.get())
        pad->SetActive(ready_);
    if (!ready_)
        return;
    engine::AudioSource* source = metronome.get();
    source->Stop();
    source->Play();
    if (follow_)
        StopRoutine(follow_);
    follow_ = StartRoutine(Follow());
    Show();
}

double Calibration::ClockMs() const {
    const engine::AudioSource* source = metronome.get();
    double ms = source ? source->time() * 1000 : 0;
    // Judged at its own time, a press counts from its stamp, and so does its calibration: the
    // offset must be measured as the judge will see the presses.
    const double at = gameObject()->engine().input().deliveringTime();
    if (engine::settings::judgeAtPressTime.Get() && std::isfinite(at)) {
        // The age of the press, held between zero and one frame so that an odd stamp cannot shift
        // the tap further. Pitch converts real time to clip time: 10 ms of lag at pitch 1.5 is 15
        // ms of the clip.
        const double lag = std::clamp(engine::Time::realtimeAsDouble() - at, 0.0,
                                      static_cast<double>(engine::Time::deltaTime()));
        ms -= lag * 1000 * (source ? source->pitch() : 1.0f);
    }
    return ms;
}

void Calibration::Tap() {
    if (!ready_ || done())
        return;
    const double beat = 60000.0 / bpm;
    const double t = ClockMs() - firstBeatMs;
    // The count-in is for listening; half a beat before the first counted beat taps count.
    if (t < (kCountInBeats - 0.5) * beat)
        return;
    const double nearest = std::round(t / beat) * beat;
    errors_.push_back(static_cast<float>(t - nearest));
    if (done()) {
        const auto& spec = engine::settings::inputOffset.spec;
        suggestion_ = std::clamp(std::round(Median(errors_)), static_cast<float>(spec.min),
                                 static_cast<float>(spec.max));
        spread_ = Spread(errors_);
        if (tooScattered())
            engine::Log::Info("Calibration: the taps scatter {:.0f} ms; no offset offered",
                              spread_);
        if (engine::GameObject* pad = tapPad.get())
            pad->SetActive(false);
        if (engine::GameObject* c = choice.get())
            c->SetActive(true);
        if (engine::GameObject* keep = keepButton.get())
            keep->SetActive(!tooScattered());
    }
    Show();
}

void Calibration::Show() {
    engine::Text* progress = progressText.get();
    engine::Text* detail = detailText.get();
    const double beat = 60000.0 / bpm;
    const engine::AudioSource* source = metronome.get();
    const bool countIn =
        source && source->time() * 1000 - firstBeatMs < (kCountInBeats - 0.5) * beat;
    const float current = static_cast<float>(engine::settings::inputOffset.Get());
    engine::Text* now = currentText.get();
    if (done()) {
        std::vector<float> sorted = errors_;
        std::sort(sorted.begin(), sorted.end());
        // What the taps measured next to what the platform says of its output, where it says.
        std::string reported;
        if (const std::optional<engine::LatencyReport> report = engine::AudioReportedLatency())
            reported = fmt::format("\nMeasured {:+.0f} ms; {} reports {:.0f} ms of output latency",
                                   suggestion_, report->reporter, report->ms);
        if (tooScattered()) {
            if (progress)
                progress->SetText("Too scattered for an offset: try again");
            if (detail)
                detail->SetText(fmt::format("Your taps came {:+.0f} to {:+.0f} ms from the beat{}",
                                            sorted.front(), sorted.back(), reported));
            if (now)
                now->SetText(fmt::format(
                    "Tap steadily with each click; Discard leaves the {:+.0f} ms set", current));
            return;
        }
        if (progress)
            progress->SetText(fmt::format("Suggested input offset: {:+.0f} ms", suggestion_));
        if (detail)
            detail->SetText(fmt::format("Your taps came {:+.0f} to {:+.0f} ms from the beat{}",
                                        sorted.front(), sorted.back(), reported));
        if (now)
            now->SetText(
                fmt::format("Keep replaces the {:+.0f} ms now set; Discard leaves it", current));
        return;
    }
    if (progress)
        progress->SetText(countIn ? std::string("Listen...")
                                  : fmt::format("Tap on the beat: {} / {}", errors_.size(), kTaps));
    if (detail)
        detail->SetText(LaneKeysHint());
    if (now)
        now->SetText(fmt::format("Input offset now: {:+.0f} ms", current));
}

std::optional<float> Calibration::StartFromReportedLatency(
    engine::Settings& settings, const std::optional<engine::LatencyReport>& report) {
    const auto& spec = engine::settings::inputOffset.spec;
    if (!report || !std::isfinite(report->ms) ||
        settings.Source(spec) != engine::SettingSource::Default ||
        settings.HasDeviceDefault(spec.key))
        return std::nullopt;
    const float ms = std::clamp(static_cast<float>(std::round(report->ms)),
                                static_cast<float>(spec.min), static_cast<float>(spec.max));
    std::string error;
    // The device's starting point, not the player's choice: it is not saved with the player's
    // settings, so a device that reports another latency later (other headphones) starts there.
    if (!settings.SetDeviceDefault(spec.key, static_cast<double>(ms), error)) {
        engine::Log::Error("The input offset cannot start from the reported latency: {}", error);
        return std::nullopt;
    }
    engine::Log::Info(
        "Input offset starts at {:+.0f} ms: the output latency {} reports "
        "(never calibrated here)",
        ms, report->reporter);
    return ms;
}

engine::Routine Calibration::Follow() {
    // Refreshes the count-in line, and plays the click again should the player need longer.
    bool wasCountIn = true;
    for (;;) {
        co_await engine::NextFrame();
        engine::AudioSource* source = metronome.get();
        if (!source)
            co_return;
        // The replay begins with the count-in again, so Tap ignores the first beats of each pass.
        // Once the taps are in, the click is left to run out.
        if (!done() && !source->isPlaying()) {
            // Taps already taken stay: they were on the beat of the same click.
            source->Stop();
            source->Play();
        }
        const bool countIn =
            source->time() * 1000 - firstBeatMs < (kCountInBeats - 0.5) * (60000.0 / bpm);
        // The texts are rebuilt only when the count-in starts or ends, not on each frame.
        if (countIn != wasCountIn) {
            wasCountIn = countIn;
            Show();
        }
    }
}

void Calibration::Keep() {
    if (!done() || tooScattered())
        return;
    engine::Settings& settings = engine::Settings::Shared();
    std::string error;
    if (!settings.SetPlayerChoice("inputOffset", static_cast<double>(suggestion_), error)) {
        engine::Log::Error("Calibration: the input offset is not kept: {}", error);
    } else if (!settings.Save()) {
        engine::Log::Error("Calibration: the input offset could not be saved");
    } else {
        engine::Log::Info("Calibration: input offset {} ms kept", suggestion_);
    }
    Leave();
}

void Calibration::Discard() {
    Leave();
}

void Calibration::SetReturnScreen(engine::Engine& engine, Screen screen) {
    PlaySession::Of(engine).calibrationReturn = screen;
}

void Calibration::Leave() {
    if (engine::AudioSource* source = metronome.get())
        source->Stop();
    engine::Engine& e = gameObject()->engine();
    Screen next = std::exchange(PlaySession::Of(e).calibrationReturn, Screen::Menu);
    if (!HasScreen(e, next))
        next = Screen::Menu;
    if (HasScreen(e, next))
        Open(e, next);
}

}  // namespace play
