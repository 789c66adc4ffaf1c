// Timing beyond the rules: the input offset moves what presses and misses are judged against,
// the visual offset moves only the notes' drawing, judging at a press's own time keeps grades
// steady across frame rates, and the continuous resynchronisation holds the clock on a drifting
// instrumental without ever stepping it back. Each is off at its default (the rest of the play
// tests run with the defaults).
#include "PlayHarness.h"

#include "play/HitErrorMeter.h"
#include "play/LanePlayers.h"
#include "play/NoteViewer.h"
#include "play/PlayStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace play;
using namespace playtest;

namespace {

// A harness whose timing is set by hand, recording each tap's judged error.
struct TimedHarness : PlayHarness {
    explicit TimedHarness(TimingOptions t, double fps = kFps) : PlayHarness({}, fps) {
        reader().timingFromSettings = false;
        reader().timing = t;
        reader().callback_tap = [this](const MusicNote&, float error) { errors.push_back(error); };
    }
    std::vector<PressState> Grades() const {
        std::vector<PressState> g;
        for (const Event& e : Of("correct"))
            g.push_back(e.grade);
        return g;
    }
    std::vector<float> errors;
};

struct OffsetCase {
    float inputOffset;
    int start;  // of the tap; the press is judged at T = 250 (frame 80)
    bool engaged;
    PressState grade;  // when engaged
    float error;       // the tap's judged error
};

TEST(Timing, TheInputOffsetJudgesPressesThatMuchEarlier) {
    const OffsetCase cases[] = {
        {0, 250, true, PressState::Sick, 0},
        {40, 210, true, PressState::Sick, 0},    // 40 late, offset 40: on time
        {40, 250, true, PressState::Sick, -40},  // on time, offset 40: 40 early
        {120, 250, true, PressState::Bad, -120},
        {-60, 310, true, PressState::Sick, 0},    // pressed 60 early by habit
        {100, -100, true, PressState::Bad, 250},  // 350 late, but judged 250 late: still engaged
        {-100, -100, false, PressState::Bad, 0},  // judged 450 late: out of the window
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.inputOffset << " start " << c.start);
        TimingOptions t;
        t.inputOffset = c.inputOffset;
        TimedHarness h(t);
        ASSERT_TRUE(h.Load(ChartJson({{true, {{c.start, 0, 0}}}})));
        h.Down(FrameAt(250), 0);
        h.Up(FrameAt(250) + 2, 0);
        h.RunTo(FrameAt(1200));
        if (c.engaged) {
            ASSERT_EQ(h.Grades(), std::vector<PressState>{c.grade});
            ASSERT_EQ(h.errors.size(), 1u);
            EXPECT_FLOAT_EQ(h.errors[0], c.error);
            EXPECT_TRUE(h.Of("loss").empty());
        } else {
            EXPECT_TRUE(h.Grades().empty());
            EXPECT_EQ(h.Of("loss").size(), 1u);
        }
    }
}

TEST(Timing, TheInputOffsetMovesTheMissToo) {
    // An unpressed tap is missed once the judged clock passes start + 300: 100 ms later on the
    // song clock with an offset of 100.
    for (float offset : {0.0f, 100.0f}) {
        TimingOptions t;
        t.inputOffset = offset;
        TimedHarness h(t);
        ASSERT_TRUE(h.Load(ChartJson({{true, {{500, 0, 0}}}})));
        h.RunTo(FrameAt(1500));
        auto loss = h.Of("loss");
        ASSERT_EQ(loss.size(), 1u) << offset;
        EXPECT_GT(loss[0].songTime, 800 + offset);
        EXPECT_LE(loss[0].songTime, 800 + offset + kFrameMs);
    }
}

TEST(Timing, TheVisualOffsetDrawsNotesAheadAndLeavesJudgingAlone) {
    // A tap at 1000 ms: with the notes drawn 125 ms ahead the head is on its target when the
    // song clock reads 875, and a press at 1000 still grades Sick with no error.
    TimingOptions t;
    t.visualOffset = 125;
    TimedHarness h(t);
    ASSERT_TRUE(h.Load(ChartJson({{true, {{1000, 0, 0}}}})));
    EXPECT_FLOAT_EQ(h.reader().SongPos(), NoteReader::SongTime + 125);
    h.RunTo(FrameAt(875));
    ASSERT_FLOAT_EQ(NoteReader::SongTime, 875);
    NoteViewer* note = nullptr;
    for (const auto& v : h.reader().listNoteViewers()) {
        if (v && v->mustHit && v->gameObject()->activeSelf())
            note = v.get();
    }
    ASSERT_NE(note, nullptr);
    const float targetY = h.field.reader->targetRender[0]->transform()->position().y;
    EXPECT_NEAR(note->transform()->position().y, targetY, 0.01f);
    h.Down(FrameAt(1000), 0);
    h.Up(FrameAt(1000) + 2, 0);
    h.RunTo(FrameAt(1500));
    EXPECT_EQ(h.Grades(), std::vector<PressState>{PressState::Sick});
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_FLOAT_EQ(h.errors[0], 0);
}

// Presses at fixed song-clock times (ms), each lifted 40 ms later, played at a frame rate.
struct RateRun {
    std::vector<PressState> grades;
    std::vector<float> errors;
    size_t misses;
};
RateRun PlayAt(double fps, bool atPressTime, const std::vector<double>& presses,
               const std::vector<N>& notes) {
    TimingOptions t;
    t.judgeAtPressTime = atPressTime;
    TimedHarness h(t, fps);
    EXPECT_TRUE(h.Load(ChartJson({{true, notes}})));
    auto* lanes = h.engine.CreateObject("Presses")->AddComponent<ScriptedLanes>();
    for (size_t i = 0; i < presses.size(); ++i) {
        const int lane = notes[i].direction;
        lanes->actions.push_back({ScriptedLanes::Action::Kind::Down, false, 0, presses[i], lane});
        lanes->actions.push_back(
            {ScriptedLanes::Action::Kind::Up, false, 0, presses[i] + 40, lane});
    }
    const double seconds = (notes.back().start + 2000) / 1000.0 + 1.5;
    for (int64_t f = 0; f < static_cast<int64_t>(seconds * fps); ++f)
        h.runner.RunFrame();
    return {h.Grades(), h.errors, h.Of("loss").size()};
}

TEST(Timing, JudgedAtTheirOwnTimePressesGradeTheSameFrom30To240Fps) {
    // Taps in all four lanes and presses from 95 early to 95 late: by the frame that sees them
    // they land up to a frame late, so their grades move with the frame rate.
    std::vector<N> notes;
    std::vector<double> presses;
    const double offsets[] = {-95, -60, -45, -20, 0, 12, 30, 47, 49, 55, 70, 95};
    for (size_t i = 0; i < std::size(offsets); ++i) {
        const int start = 600 + static_cast<int>(i) * 410;
        notes.push_back({start, static_cast<int>(i % 4), 0});
        presses.push_back(start + offsets[i]);
    }
    const RateRun reference = PlayAt(240, true, presses, notes);
    ASSERT_EQ(reference.grades.size(), notes.size());
    EXPECT_EQ(reference.misses, 0u);
    for (size_t i = 0; i < reference.errors.size(); ++i)
        EXPECT_NEAR(reference.errors[i], offsets[i], 0.01) << i;
    bool offDiffers = false;
    for (double fps : {30.0, 50.0, 60.0, 120.0, 144.0, 240.0}) {
        SCOPED_TRACE(fps);
        const RateRun on = PlayAt(fps, true, presses, notes);
        EXPECT_EQ(on.grades, reference.grades);
        EXPECT_EQ(on.misses, 0u);
        for (size_t i = 0; i < on.errors.size(); ++i)
            EXPECT_NEAR(on.errors[i], offsets[i], 0.05) << i;
        const RateRun off = PlayAt(fps, false, presses, notes);
        offDiffers = offDiffers || off.grades != reference.grades;
    }
    EXPECT_TRUE(offDiffers) << "the frame-judged grades were expected to move with the rate";
}

TEST(Timing, JudgedAtItsOwnTimeATapQuickerThanAFrameStillCounts) {
    // Down and up within one 30 fps frame: by the rules the lane is not held when the judge
    // runs, so the tap engages nothing; judged at its own time it was held then.
    for (bool atPressTime : {false, true}) {
        TimingOptions t;
        t.judgeAtPressTime = atPressTime;
        TimedHarness h(t, 30);
        ASSERT_TRUE(h.Load(ChartJson({{true, {{1000, 1, 0}}}})));
        auto* lanes = h.engine.CreateObject("Presses")->AddComponent<ScriptedLanes>();
        lanes->actions = {{ScriptedLanes::Action::Kind::Down, false, 0, 1002, 1},
                          {ScriptedLanes::Action::Kind::Up, false, 0, 1010, 1}};
        for (int f = 0; f < 150; ++f)
            h.runner.RunFrame();
        EXPECT_EQ(h.Grades().size(), atPressTime ? 1u : 0u) << atPressTime;
        EXPECT_EQ(h.Of("loss").size(), atPressTime ? 0u : 1u) << atPressTime;
    }
}

struct DriftRun {
    float maxDrift = 0;
    bool monotonic = true;
};
DriftRun Drift(double clockRate, bool resync, double seconds) {
    PlayHarness h({.audioClockRate = clockRate}, 60);
    h.reader().timingFromSettings = false;
    h.reader().timing.clockResync = resync;
    EXPECT_TRUE(h.Load(ChartJson({{true, {}}}), seconds + 2));
    DriftRun r;
    // From the first judged frame on: the rules' one snap at the music's start may step back.
    bool judged = false;
    float last = 0;
    for (int64_t f = 0; f < static_cast<int64_t>((seconds + 1.5) * 60); ++f) {
        h.runner.RunFrame();
        if (judged && h.reader().judging())
            r.monotonic = r.monotonic && NoteReader::SongTime > last;
        judged = h.reader().judging();
        last = NoteReader::SongTime;
        if (h.reader().judging())
            r.maxDrift = std::max(
                r.maxDrift,
                std::fabs(NoteReader::SongTime - static_cast<float>(h.field.inst().time()) * 1000));
    }
    return r;
}

TEST(Timing, ResynchronisationHoldsTheClockOnAFastAudioClockWithoutSteppingBack) {
    // 0.1 % fast over 30 s: 30 ms apart by the rules, under 2 ms with the resynchronisation.
    const DriftRun rules = Drift(1.001, false, 30);
    EXPECT_GT(rules.maxDrift, 25);
    const DriftRun held = Drift(1.001, true, 30);
    EXPECT_LT(held.maxDrift, 2);
    EXPECT_TRUE(held.monotonic);
    // And 0.1 % slow.
    const DriftRun slow = Drift(0.999, true, 30);
    EXPECT_LT(slow.maxDrift, 2);
    EXPECT_TRUE(slow.monotonic);
    // On an exact clock it never engages: the clock runs as the rules run it.
    const DriftRun exact = Drift(1.0, true, 10);
    EXPECT_LT(exact.maxDrift, 0.5);
}

TEST(Timing, StatsKeepMeanSpreadAndTheLatestTwenty) {
    PlayStats s;
    EXPECT_EQ(s.meanError(), 0);
    EXPECT_EQ(s.errorSpread(), 0);
    for (int i = 1; i <= 25; ++i)
        s.Tap(static_cast<float>(i));
    EXPECT_DOUBLE_EQ(s.meanError(), 13);
    EXPECT_NEAR(s.errorSpread(), std::sqrt((25.0 * 25 - 1) / 12), 1e-9);
    ASSERT_EQ(s.recentCount(), PlayStats::kRecent);
    EXPECT_EQ(s.recent(0), 6);
    EXPECT_EQ(s.recent(19), 25);
    s.Step(PressState::Good, 3);
    s.Step(PressState::Sick, 7);
    s.Step(PressState::Bad, 0);
    s.Miss();
    EXPECT_EQ(s.steps(PressState::Good), 1);
    EXPECT_EQ(s.steps(PressState::Sick), 1);
    EXPECT_EQ(s.steps(PressState::Bad), 1);
    EXPECT_EQ(s.misses(), 1);
    EXPECT_EQ(s.longestCombo(), 7);
    s.Reset();
    EXPECT_EQ(s.taps(), 0);
    EXPECT_EQ(s.recentCount(), 0u);
}

TEST(Timing, TheMeterSpansTheEngageWindowEarlyToLate) {
    EXPECT_FLOAT_EQ(HitErrorMeter::Position(-300), 0);
    EXPECT_FLOAT_EQ(HitErrorMeter::Position(0), 0.5f);
    EXPECT_FLOAT_EQ(HitErrorMeter::Position(150), 0.75f);
    EXPECT_FLOAT_EQ(HitErrorMeter::Position(900), 1);
}

}  // namespace
