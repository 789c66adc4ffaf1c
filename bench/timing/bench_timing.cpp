// Timing beyond the rules, measured. Clock drift: a 120 s song on a virtual audio device whose
// clock runs 0.1 % fast (and slow) against the frame clock, the song clock's largest distance
// from the instrumental's true position with the rules' one snap and with the continuous
// resynchronisation (budget with it: under 2 ms). Tap errors: 400 presses by a player who is
// 20 ms off on average (seeded), judged by the frame that sees them and at their own time, at
// 30, 60 and 144 frames a second: the spread of the judged errors and what judging adds to the
// player's own.
#include "play/LanePlayers.h"
#include "support/play/Playfield.h"

#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Builds a song of one section whose notes go round the four lanes in turn, at the given times in
// milliseconds. With no starts the section still holds an empty list and not a null, which is how
// the drift measurement gets a song without notes.
std::string Chart(const std::vector<int>& starts) {
    nlohmann::json notes = nlohmann::json::array();
    for (size_t i = 0; i < starts.size(); ++i)
        notes.push_back({{"note", {starts[i], static_cast<int>(i % 4), 0}}});
    return nlohmann::json{{"song",
                           {{"bpm", 120},
                            {"speed", 2.0},
                            {"notes", {{{"mustHitSection", true}, {"sectionNotes", notes}}}}}}}
        .dump();
}

// In milliseconds. The largest distance has no sign; the one at the end is positive when the song
// clock is ahead of the instrumental.
struct Drift {
    double max = 0;
    double atEnd = 0;
    bool steppedBack = false;
};

// Each call builds its own engine and playfield, so runs share only the static song time. Left
// uncorrected, a clock 0.1 % off would gather 120 ms over a 120 s song.
Drift MeasureDrift(double clockRate, bool resync, double seconds) {
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 1.0 / 60);
    // Static, so it would otherwise still hold the end of the run before.
    play::NoteReader::SongTime = 0;
    auto field = play::testing::BuildPlayfield(engine, {.audioClockRate = clockRate});
    // The timing switch is set by hand on the next line, so the reader must not take its timing
    // from the settings.
    field.reader->timingFromSettings = false;
    field.reader->timing.clockResync = resync;
    bool finished = false;
    field.reader->callback_finished = [&] { finished = true; };
    field.reader->LoadAndPlaySong(engine::TextAsset("drift", Chart({})),
                                  play::testing::SilentClip("Voices", seconds),
                                  play::testing::SilentClip("Inst", seconds));
    Drift d;
    bool judged = false;
    float last = 0;
    // The frame limit ends the run if the finish callback never comes: five seconds past the song,
    // so 7,500 frames for 120 s.
    while (!finished && engine.time().frameCount < static_cast<int64_t>((seconds + 5) * 60)) {
        runner.RunFrame();
        const bool now = field.reader->judging();
        // Frames in which the reader is not judging have no song position to compare, so they
        // count for nothing.
        if (!now)
            continue;
        // The true position: what the instrumental's source has played.
        const double drift = play::NoteReader::SongTime - field.inst().time() * 1000;
        d.max = std::max(d.max, std::fabs(drift));
        // Overwritten each judged frame, so the last one stays.
        d.atEnd = drift;
        // The first judged frame has none before it to compare with.
        if (judged && play::NoteReader::SongTime < last)
            d.steppedBack = true;
        judged = true;
        last = play::NoteReader::SongTime;
    }
    return d;
}

struct Spread {
    double judgedSd = 0;
    double addedSd = 0;  // of judged − intended
    double addedMean = 0;
    int judged = 0;
};

// Divides by the count and not by one less, and hands the mean back through the parameter. An
// empty list gives 0 for both, as the divisor is never below 1.
double Sd(const std::vector<double>& v, double& mean) {
    mean = 0;
    for (double x : v)
        mean += x;
    mean /= std::max<size_t>(1, v.size());
    double s = 0;
    for (double x : v)
        s += (x - mean) * (x - mean);
    return std::sqrt(s / std::max<size_t>(1, v.size()));
}

Spread MeasureSpread(double fps, bool atPressTime) {
    constexpr int kTaps = 400;
    std::vector<int> starts;
    std::vector<double> intended;
    // The fixed seed gives each frame rate and each way of judging the same 400 presses, so the
    // rows can be compared.
    std::mt19937 random(19);
    std::normal_distribution<double> off(0, 20);
    for (int i = 0; i < kTaps; ++i) {
        starts.push_back(1000 + i * 400);
        // With notes 400 ms apart, a press at most 90 ms off stays far closer to its own note than
        // to the next: the latest press for one comes 220 ms before the earliest for the next.
        intended.push_back(std::clamp(off(random), -90.0, 90.0));
    }
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 1.0 / fps);
    play::NoteReader::SongTime = 0;
    auto field = play::testing::BuildPlayfield(engine);
    field.reader->timingFromSettings = false;
    field.reader->timing.judgeAtPressTime = atPressTime;
    std::vector<double> errors;
    std::vector<double> added;
    field.reader->callback_tap = [&](const play::MusicNote& n, float e) {
        errors.push_back(e);
        // Finds the press from the note's start, as notes begin at 1000 and follow every 400 ms:
        // 1800 gives index 2. A press meant to be 12 ms late and judged 20 ms late has 8 ms added.
        const size_t i = static_cast<size_t>((n.start - 1000) / 400);
        added.push_back(e - intended[i]);
    };
    bool finished = false;
    field.reader->callback_finished = [&] { finished = true; };
    auto* lanes = engine.CreateObject("Player")->AddComponent<play::ScriptedLanes>();
    for (int i = 0; i < kTaps; ++i) {
        const double at = starts[static_cast<size_t>(i)] + intended[static_cast<size_t>(i)];
        // The lane must follow the same i % 4 as Chart, or the press would miss its note. The
        // release comes 60 ms later, long before that lane's next press.
        lanes->actions.push_back({play::ScriptedLanes::Action::Kind::Down, false, 0, at, i % 4});
        lanes->actions.push_back({play::ScriptedLanes::Action::Kind::Up, false, 0, at + 60, i % 4});
    }
    // The last note starts at 160.6 s, and the clips run three seconds beyond it.
    const double seconds = starts.back() / 1000.0 + 3;
    field.reader->LoadAndPlaySong(engine::TextAsset("taps", Chart(starts)),
                                  play::testing::SilentClip("Voices", seconds),
                                  play::testing::SilentClip("Inst", seconds));
    while (!finished && engine.time().frameCount < static_cast<int64_t>((seconds + 5) * fps))
        runner.RunFrame();
    Spread s;
    double mean = 0;
    s.judgedSd = Sd(errors, mean);
    s.addedSd = Sd(added, s.addedMean);
    // Counts the taps reported, so fewer than 400 shows that some presses were not judged as taps.
    s.judged = static_cast<int>(errors.size());
    return s;
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    constexpr double kSong = 120;
    fmt::print("clock drift over a {:.0f} s song at 60 fps (song clock - instrumental, ms)\n",
               kSong);
    bool over = false;
    for (double rate : {1.001, 0.999, 1.0}) {
        const Drift rules = MeasureDrift(rate, false, kSong);
        const Drift held = MeasureDrift(rate, true, kSong);
        // Only the resynchronised run is held to the budget; the run by the rules is there for
        // comparison. One rate over it is enough.
        over = over || held.max >= 2;
        fmt::print(
            "  audio clock x{:.3f}: rules max {:7.2f} (at end {:+7.2f})   resync max {:5.2f} (at "
            "end {:+5.2f}){}   (budget with resync: max < 2)\n",
            rate, rules.max, rules.atEnd, held.max, held.atEnd,
            held.steppedBack ? "  STEPPED BACK" : "");
    }
    fmt::print("tap errors of 400 presses, player's own spread 20 ms (ms)\n");
    for (double fps : {30.0, 60.0, 144.0}) {
        for (bool atPressTime : {false, true}) {
            const Spread s = MeasureSpread(fps, atPressTime);
            fmt::print(
                "  {:3.0f} fps, judged {:<17}: spread {:5.2f}   added by judging: mean {:+5.2f} "
                "spread {:5.2f}   taps judged {}\n",
                fps, atPressTime ? "at press time" : "by frame (rules)", s.judgedSd, s.addedMean,
                s.addedSd, s.judged);
        }
    }
    if (over)
        fmt::print("resynchronised drift OVER BUDGET\n");
    return 0;
}
