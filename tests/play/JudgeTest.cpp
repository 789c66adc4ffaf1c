// The judge: grade windows at their edges, engaging, held steps every 300 ms and their misses,
// quick taps, the opponent's singing and the vocals' mute.
#include "PlayHarness.h"

#include "play/NoteViewer.h"

#include <gtest/gtest.h>

using namespace play;
using namespace playtest;

namespace {

// A press-down in lane 0 judged at T = 250 ms (frame 80) on a tap starting at `start`.
struct Window {
    // The tap's start in ms, whether the press should engage it, and the expected grade. The grade
    // is not looked at when `engaged` is false.
    int start;
    bool engaged;
    PressState grade;
};

// The distance between press and start decides, the same early or late: up to 50 ms is Sick, up to
// 100 Good, up to 300 Bad, and beyond that the press does not engage. A start of 301 is 51 ms away
// and so already Good.
TEST(Judge, GradesATapByTheWindowsAtTheirEdges) {
    const Window cases[] = {
        {300, true, PressState::Sick},  // 50 early
        {301, true, PressState::Good},  // 51 early
        {350, true, PressState::Good},  // 100 early
        {351, true, PressState::Bad},   // 101 early
        {200, true, PressState::Sick},  // 50 late
        {199, true, PressState::Good},  // 51 late
        {150, true, PressState::Good},  // 100 late
        {149, true, PressState::Bad},   // 101 late
        {290, true, PressState::Sick},  // 40 early
        {170, true, PressState::Good},  // 80 late
        {400, true, PressState::Bad},   // 150 early
        {550, true, PressState::Bad},   // 300 early: still inside the engage window
        {-50, true, PressState::Bad},   // 300 late
        {551, false, PressState::Bad},  // 301 early
        {570, false, PressState::Bad},  // 320 early
    };
    for (const Window& c : cases) {
        PlayHarness h;
        ASSERT_TRUE(h.Load(ChartJson({{true, {{c.start, 0, 0}}}})));
        h.Down(FrameAt(250), 0);
        // Released two frames later, because a press and release within one frame would engage
        // nothing.
        h.Up(FrameAt(250) + 2, 0);
        // Runs well past the latest possible miss, 570 + 300 = 870 ms, so that a late or second
        // event would be recorded too.
        h.RunTo(FrameAt(1200));
        auto correct = h.Of("correct");
        auto loss = h.Of("loss");
        if (c.engaged) {
            ASSERT_EQ(correct.size(), 1u) << c.start;
            EXPECT_EQ(correct[0].grade, c.grade) << c.start;
            // The grade is given on the frame of the press, not on the release.
            EXPECT_EQ(correct[0].frame, FrameAt(250)) << c.start;
            EXPECT_EQ(correct[0].note.start, c.start);
            // Once engaged, a tap must not also be counted as missed when its window closes.
            EXPECT_TRUE(loss.empty()) << c.start;
        } else {
            EXPECT_TRUE(correct.empty()) << c.start;
            // Pressing too early costs nothing by itself; the one loss comes from the tap running
            // out later.
            ASSERT_EQ(loss.size(), 1u) << c.start;
            // Missed on the first frame past start + 300.
            EXPECT_GT(loss[0].songTime, c.start + 300.0f);
            EXPECT_LE(loss[0].songTime, c.start + 300.0f + kFrameMs);
        }
    }
}

TEST(Judge, ALossReportsAnEmptyNoteMutesTheVocalsAndSingingUnmutesThem) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{100, 2, 0}}}, {false, {{1000, 1, 0}}}})));
    // The tap at 100 runs out after 400 ms, so by 450 its loss has been reported.
    h.RunTo(FrameAt(450));
    auto loss = h.Of("loss");
    ASSERT_EQ(loss.size(), 1u);
    EXPECT_EQ(loss[0].value, 1);
    // The missed note had start 100, lane 2 and mustHit true, so these three checks tell an empty
    // note from the real one.
    EXPECT_EQ(loss[0].note.start, 0);
    EXPECT_EQ(loss[0].note.key, 0);
    EXPECT_FALSE(loss[0].note.mustHit);
    EXPECT_EQ(h.field.voices().volume(), 0.0f);
    EXPECT_TRUE(h.field.miss().isPlaying());
    // The opponent's note at 1000 is being sung by now, which brings the volume back without any
    // hit by the player.
    h.RunTo(FrameAt(1020));
    EXPECT_EQ(h.field.voices().volume(), 1.0f);
}

TEST(Judge, TheOpponentSingsEveryFrameOfItsNoteAndIsNeverJudged) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{false, {{500, 1, 0}}}})));
    // The player presses the opponent's lane right on its note, to show that the press claims
    // nothing.
    h.Down(FrameAt(500), 1);
    h.RunTo(FrameAt(1500));
    auto hits = h.Of("hit");
    ASSERT_FALSE(hits.empty());
    for (const Event& e : hits) {
        EXPECT_FALSE(e.note.mustHit);
        // A note of length 0 is still sung for 300 ms, with both ends excluded.
        EXPECT_GT(e.songTime, 500.0f);
        EXPECT_LT(e.songTime, 800.0f);
    }
    // Every frame with 500 < T < 800: m = 33 .. 51.
    EXPECT_EQ(hits.size(), 19u);
    EXPECT_TRUE(h.Of("correct").empty());
    EXPECT_TRUE(h.Of("loss").empty());
}

// A release time for the same hold, with the grades and misses it should produce.
struct HoldCase {
    const char* what;
    int64_t releaseAt;  // song-clock ms of the release
    std::vector<PressState> grades;
    std::vector<float> missesAfter;  // each miss comes on the first frame past these times
};

// The hold runs from 500 to 1500, with steps due near 500, 800, 1100, 1400 and 1700. The last lies
// past the end and grades Bad if still held. Letting go after 950 keeps the first two and turns
// the other three into misses.
TEST(Judge, AHoldScoresEvery300MsWhileHeldAndMissesItsStepsWhenReleased) {
    using P = PressState;
    const HoldCase cases[] = {
        {"held to end + 300", 1800, {P::Sick, P::Sick, P::Sick, P::Sick, P::Bad}, {}},
        {"released at its end", 1500, {P::Sick, P::Sick, P::Sick, P::Sick}, {1700}},
        {"released after 450", 950, {P::Sick, P::Sick}, {1100, 1400, 1700}},
    };
    for (const HoldCase& c : cases) {
        PlayHarness h;
        ASSERT_TRUE(h.Load(ChartJson({{true, {{500, 0, 1000}}}})));
        h.Down(FrameAt(500), 0);
        // The extra frame keeps the key down through the frame of the release time itself.
        h.Up(FrameAt(static_cast<float>(c.releaseAt)) + 1, 0);
        h.RunTo(FrameAt(2600));
        std::vector<PressState> grades;
        for (const Event& e : h.Of("correct"))
            grades.push_back(e.grade);
        EXPECT_EQ(grades, c.grades) << c.what;
        auto loss = h.Of("loss");
        // The sizes must match first, as the loop indexes both lists together.
        ASSERT_EQ(loss.size(), c.missesAfter.size()) << c.what;
        for (size_t i = 0; i < loss.size(); ++i) {
            EXPECT_GT(loss[i].songTime, c.missesAfter[i]) << c.what;
            EXPECT_LE(loss[i].songTime, c.missesAfter[i] + kFrameMs) << c.what;
        }
        // Held steps sing too.
        EXPECT_FALSE(h.Of("hit").empty());
    }
}

TEST(Judge, AHeldHoldStopsOnItsTargetAndAMissedTapRunsPastIt) {
    PlayHarness h;
    // Lane 1 is never pressed, so its tap at 600 has run out after 900 and is already missed when
    // the views are checked at 1000.
    ASSERT_TRUE(h.Load(ChartJson({{true, {{500, 0, 1000}, {600, 1, 0}}}})));
    h.Down(FrameAt(500), 0);
    h.RunTo(FrameAt(1000));
    auto& views = h.reader().listNoteViewers();
    ASSERT_EQ(views.size(), 2u);
    NoteViewer* hold = views[0].get();
    NoteViewer* tap = views[1].get();
    // A held note stops at 1, the point where it sits on the target, and its head is hidden so
    // that only the trail remains. A missed one may go on to 1.5, below the target.
    EXPECT_EQ(hold->maxMove, 1.0f);
    EXPECT_FLOAT_EQ(hold->transform()->position().y, -2.0f);
    EXPECT_FALSE(hold->image->enabled());
    EXPECT_EQ(tap->maxMove, 1.5f);
    EXPECT_LT(tap->transform()->position().y, -2.0f);
    // The trail shrinks towards the target as the tail comes in.
    float before = hold->trailRender->size.y;
    h.RunTo(FrameAt(1200));
    // The trail's height is negative, so shrinking means rising towards zero.
    EXPECT_LT(hold->trailRender->size.y, 0.0f);
    EXPECT_GT(hold->trailRender->size.y, before);
}

TEST(Judge, AQuickTapEngagesNothing) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{250, 0, 0}}}})));
    h.Down(FrameAt(250), 0);
    // Down and up fall in the same frame, so the lane is no longer held when that frame is judged,
    // and its target keeps the normal sprite.
    h.Up(FrameAt(250), 0);
    h.RunTo(FrameAt(250));
    EXPECT_EQ(h.field.reader->targetRender[0]->sprite, h.field.reader->normalSprites[0].shared());
    h.RunTo(FrameAt(1000));
    EXPECT_TRUE(h.Of("correct").empty());
    EXPECT_EQ(h.Of("loss").size(), 1u);
}

TEST(Judge, APressHeldBeforeTheWindowEngagesNothing) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{1000, 0, 0}}}})));
    h.Down(FrameAt(0), 0);
    h.RunTo(FrameAt(800));
    // At 800 the tap's window has been open since 700 and the lane shows as pressed, yet nothing
    // engages: only the frame where the key goes down counts.
    EXPECT_EQ(h.field.reader->targetRender[0]->sprite, h.field.reader->pressSprites[0].shared());
    h.RunTo(FrameAt(1500));
    EXPECT_TRUE(h.Of("correct").empty());
    EXPECT_EQ(h.Of("loss").size(), 1u);
}

TEST(Judge, OnePressEngagesEveryTapInItsWindow) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{250, 0, 0}, {450, 0, 0}, {350, 1, 0}}}})));
    // At 343.75 the lane 0 taps are 93.75 ms late and 106.25 ms early, so both are in reach of the
    // one press.
    h.Down(FrameAt(343.75f), 0);
    h.Up(FrameAt(343.75f) + 1, 0);
    h.RunTo(FrameAt(1200));
    auto correct = h.Of("correct");
    ASSERT_EQ(correct.size(), 2u);
    // Both are judged on the same frame; the first does not use up the press.
    EXPECT_EQ(correct[0].frame, correct[1].frame);
    EXPECT_EQ(correct[0].note.key, 0);
    EXPECT_EQ(correct[1].note.key, 0);
    EXPECT_EQ(h.Of("loss").size(), 1u);  // lane 1 was never pressed
}

TEST(Judge, TheGlowShowsWhileHeldAndHidesATenthOfASecondAfter) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{500, 3, 600}}}})));
    h.Down(FrameAt(500), 3);
    h.Up(FrameAt(800), 3);
    h.RunTo(FrameAt(700));
    engine::SpriteRenderer* glow = h.field.reader->growTargetRender[3].get();
    EXPECT_TRUE(glow->gameObject()->activeSelf());
    EXPECT_EQ(glow->sprite, h.field.reader->correctSprites[3].shared());
    // This is six frames after the last held one, and the check below is seven after. The tenth of
    // a second runs out between them.
    h.RunTo(FrameAt(800) + 5);  // last held frame was FrameAt(800) − 1
    EXPECT_TRUE(glow->gameObject()->activeSelf());
    h.RunTo(FrameAt(800) + 6);
    EXPECT_FALSE(glow->gameObject()->activeSelf());
    // Letting go gives the note its longer path back, so it moves on past the target like a missed
    // tap.
    EXPECT_EQ(h.reader().listNoteViewers()[0]->maxMove, 1.5f);
}


// One press engaging a hold and the tap after it on the same lane: the hold is judged first
// whatever views the pool hands the two notes. With a travel of 1 s the pool gives the tap the
// view it gave the first note, so the tap's view comes first in listNoteViewers; with 2 s both
// get new views in chart order. The judgements are the same sequence either way.
TEST(Judge, OnePressJudgesTheNotesOfALaneInChartOrderWhateverThePoolReused) {
    struct Case {
        double speed;        // the chart's scroll speed: travel = 6 / speed / 3 s
        int64_t musicFrame;  // the frame the music starts in (64 a second of travel)
        bool tapViewFirst;   // the tap's view precedes the hold's in listNoteViewers
    };
    const Case cases[] = {{2.0, 64, true}, {1.0, 128, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        PlayHarness h;
        // Two early taps lend the pool two views (back 0.4 s after they pass their targets at
        // 1 s of travel); the hold at 1600 and the tap at 1970 then reuse them, last back first.
        ASSERT_TRUE(h.Load(
            ChartJson({{true, {{0, 0, 0}, {100, 0, 0}, {1600, 0, 285}, {1970, 0, 0}}}}, 120,
                      c.speed)));
        const int64_t press = c.musicFrame + 113;  // the clock at 1765.625
        h.Down(press, 0);
        h.Up(press + 1, 0);
        h.RunTo(press);
        const auto& views = h.reader().listNoteViewers();
        int holdAt = -1, tapAt = -1;
        for (size_t i = 0; i < views.size(); ++i) {
            if (views[i] && views[i]->musicNote.start == 1600)
                holdAt = static_cast<int>(i);
            if (views[i] && views[i]->musicNote.start == 1970)
                tapAt = static_cast<int>(i);
        }
        ASSERT_GE(holdAt, 0);
        ASSERT_GE(tapAt, 0);
        EXPECT_EQ(tapAt < holdAt, c.tapViewFirst);
        h.RunTo(press + 2);
        auto correct = h.Of("correct");
        ASSERT_EQ(correct.size(), 2u);
        EXPECT_EQ(correct[0].frame, press);
        EXPECT_EQ(correct[1].frame, press);
        EXPECT_EQ(correct[0].note.start, 1600);
        EXPECT_EQ(correct[0].grade, PressState::Sick);  // 165.6 ms into a 285 ms hold
        EXPECT_EQ(correct[1].note.start, 1970);
        EXPECT_EQ(correct[1].grade, PressState::Bad);  // 204.4 ms early
    }
}

}  // namespace
