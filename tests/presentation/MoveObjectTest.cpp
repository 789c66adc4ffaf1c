// The motion routines: pacing by time, speed, the song clock and a note's hit time, the snap to
// maxMove, trail stretches, the rotation, and the one-instance rule.
#include "play/NoteReader.h"
#include "play/NoteViewer.h"
#include "presentation/MoveObject.h"

#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"

#include <gtest/gtest.h>

using namespace presentation;
using engine::Vector3;
using MT = MoveObject::MoveType;

namespace {

// Starts motion routines on a note component and steps them with a headless runner at 60 frames a
// second, then checks where the mover stands and how long the routine ran. StartRoutine already
// runs a routine's first step, so a position can be checked before a frame passes. Some routines
// are paced by frame time, others by the static song clock, which the fixture's frame hook
// advances by clockStep milliseconds. A test that leaves clockStep at 0 therefore holds the song
// clock still while frames go on.
class MoveTest : public ::testing::Test {
  protected:
    MoveTest() {
        // SongTime is static and would otherwise carry the previous test's clock into this one.
        play::NoteReader::SongTime = 0;
        engine::GameObject* systems = engine.CreateObject("systems");
        move = systems->AddComponent<MoveObject>();
        reader = systems->AddComponent<play::NoteReader>();
        engine::GameObject* n = engine.CreateObject("note");
        // The note has two jobs: it owns the running routines, and it supplies the hit time and
        // maxMove that some of them read.
        note = n->AddComponent<play::NoteViewer>();
        mover = engine.CreateObject("mover")->transform();
        // Each frame the test sets the clock before the routines run.
        engine.AddFrameHook(engine::FramePhase::Events, [this] {
            if (clockStep != 0)
                play::NoteReader::SongTime += clockStep;
        });
    }
    // Runs frames until the routine ends; returns the number of frames it took.
    int RunOut(const engine::RoutineHandle& h, int limit = 1000) {
        // The limit keeps a routine that does not end from hanging the test; the count returned is
        // then the limit itself, 1000 by default.
        int frames = 0;
        while (h.IsRunning() && frames < limit) {
            runner.RunFrame();
            ++frames;
        }
        return frames;
    }
    engine::Engine engine;
    engine::HeadlessRunner runner{engine, 1.0 / 60.0};
    MoveObject* move = nullptr;
    play::NoteReader* reader = nullptr;
    play::NoteViewer* note = nullptr;
    engine::Transform* mover = nullptr;
    float clockStep = 0;
};

TEST_F(MoveTest, TranslationByTimeOrSpeedReachesTheEndAndStopsAFrameLater) {
    struct Case {
        MT type;
        float value;
    };
    runner.RunFrame();  // frame time is 0 before the first frame
    // Both cases take two seconds: 2 s given directly, or 10 units at 5 units a second. That is
    // 120 frames of 10/120 units, so one set of checks serves both.
    for (Case c : {Case{MT::Time, 2.0f}, Case{MT::Speed, 5.0f}}) {
        mover->SetPosition({0, 0, 0});
        auto h = note->StartRoutine(
            move->Translation(mover, {0, 0, 0}, {10, 0, 0}, c.value, c.type, 1.0f));
        EXPECT_NEAR(mover->position().x, 10.0f / 120, 1e-4);  // the first step already moved
        int frames = RunOut(h);
        EXPECT_EQ(mover->position(), (Vector3{10, 0, 0}));
        EXPECT_NEAR(frames, 120, 1) << static_cast<int>(c.type);
    }
}

TEST_F(MoveTest, TranslateToAndTheOffsetTranslationStartFromTheCurrentPosition) {
    mover->SetPosition({1, 1, 0});
    RunOut(note->StartRoutine(move->TranslateTo(mover, {3, 1, 0}, 0.5f, MT::Time)));
    EXPECT_EQ(mover->position(), (Vector3{3, 1, 0}));
    // This overload takes an offset instead of an end point: from (3, 1) the offset (0, -2) leads
    // to (3, -1).
    RunOut(note->StartRoutine(move->Translation(mover, Vector3{0, -2, 0}, 0.5f, MT::Time)));
    EXPECT_EQ(mover->position(), (Vector3{3, -1, 0}));
}

TEST_F(MoveTest, Translation4FollowsTheHitTimeAndSnapsToMaxMove) {
    // The hit is at 600 ms and the travel time 0.4 s, so t = 1 - (600 - clock) / 400. Clock 200
    // gives 0, clock 600 gives 1 at b, and clock 800 gives 1.5, where y is 4 - 1.5 * 6 = -5.
    note->musicNote.start = 600;
    note->maxMove = 1.5f;
    play::NoteReader::SongTime = 200;
    clockStep = 50;
    const Vector3 a{0, 4, 0}, b{0, -2, 0};
    auto h = note->StartRoutine(move->Translation4(mover, a, b, 0.4f, MT::Time, note));
    EXPECT_FLOAT_EQ(mover->position().y, 4);  // t = 0 at 400 ms before the hit
    runner.RunFrames(8);                      // clock 600
    EXPECT_FLOAT_EQ(mover->position().y, -2);
    runner.RunFrames(4);  // clock 800: t = 1.5
    EXPECT_FLOAT_EQ(mover->position().y, 4 - 1.5f * 6);
    EXPECT_TRUE(h.IsRunning());
    runner.RunFrames(1);  // snapped at this step's start, then one frame
    EXPECT_FLOAT_EQ(mover->position().y, 4 - 1.5f * 6);
    runner.RunFrames(1);
    EXPECT_FALSE(h.IsRunning());

    // Started late: placed where the clock says, beyond the maxMove point, then snapped back.
    play::NoteReader::SongTime = 1000;
    // With the clock frozen at 1000, t stays at 2, so the move from -8 back to -5 can come from
    // nothing but the snap.
    clockStep = 0;
    h = note->StartRoutine(move->Translation4(mover, a, b, 0.4f, MT::Time, note));
    EXPECT_FLOAT_EQ(mover->position().y, 4 - 2.0f * 6);
    runner.RunFrame();
    EXPECT_FLOAT_EQ(mover->position().y, 4 - 1.5f * 6);

    // Lowering maxMove while it runs snaps to the new point.
    play::NoteReader::SongTime = 300;
    h = note->StartRoutine(move->Translation4(mover, a, b, 0.4f, MT::Time, note));
    // The clock still stands at 300, so t cannot grow. The routine can end below just because it
    // reads maxMove again while running and finds that t has reached it.
    note->maxMove = 0.25f;  // t is 0.25 already at 300 ms
    runner.RunFrame();
    EXPECT_FLOAT_EQ(mover->position().y, 4 - 0.25f * 6);
    runner.RunFrames(2);
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(MoveTest, Translation3IsPacedByTheClockFromItsStartAndEndsOnItsMaxMove) {
    note->maxMove = 1.0f;
    play::NoteReader::SongTime = 5000;
    clockStep = 100;
    // Time counts from the clock at the start, 5000, not from the note's hit time. After 500 ms
    // half of the 10 units are covered, so the value 1 does not mean one unit a second here,
    // unlike Speed in Translation.
    auto h = note->StartRoutine(
        move->Translation3(mover, {0, 0, 0}, {0, -10, 0}, 1.0f, MT::Speed, note));
    EXPECT_FLOAT_EQ(mover->position().y, 0);
    runner.RunFrames(5);
    EXPECT_FLOAT_EQ(mover->position().y, -5);
    int frames = RunOut(h);
    EXPECT_EQ(mover->position(), (Vector3{0, -10, 0}));
    // Five more frames bring t to 1, one makes the snap, and one ends the routine.
    EXPECT_EQ(frames, 7);
}

TEST_F(MoveTest, Translation3_AdvancesByFrameTimeAfterAStillFirstStep) {
    note->maxMove = 1.0f;
    auto h =
        note->StartRoutine(move->Translation3_(mover, {0, 0, 0}, {6, 0, 0}, 0.5f, MT::Time, note));
    EXPECT_FLOAT_EQ(mover->position().x, 0);
    // The song clock stands at 0 throughout, so reaching the end shows that frame time drives this
    // variant.
    RunOut(h);
    EXPECT_EQ(mover->position(), (Vector3{6, 0, 0}));
}

TEST_F(MoveTest, SongClockRoutinesEndWithoutAChartPlayer) {
    note->maxMove = 1.5f;
    engine::Destroy(reader);
    // Destroying the reader takes effect over a frame, after which NoteReader::use tests false.
    runner.RunFrame();
    ASSERT_FALSE(play::NoteReader::use);
    mover->SetPosition({7, 7, 0});
    auto h = note->StartRoutine(move->Translation4(mover, {0, 0, 0}, {1, 1, 0}, 1, MT::Time, note));
    // The routine ends inside StartRoutine without placing the mover, not even at its start point,
    // so (7, 7) remains.
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(mover->position(), (Vector3{7, 7, 0}));
}

TEST_F(MoveTest, TrailStretchesUseTheirOwnFactors) {
    engine::GameObject* trailObject = engine.CreateObject("trail", mover);
    auto* render = trailObject->AddComponent<engine::SpriteRenderer>();
    engine::Transform* arrow = engine.CreateObject("arrow")->transform();
    arrow->SetPosition({0, 3, 0});
    mover->SetPosition({0, 1, 0});
    note->maxMove = 1.0f;
    auto h = note->StartRoutine(
        move->Translation2(mover, arrow, trailObject->transform(), render, 0.1f, note));
    // The arrow is 2 units above the mover, at y 3 against 1, so the trail is 2 * 1.268 = 2.536
    // long. Its centre then sits half that length below its parent.
    EXPECT_FLOAT_EQ(render->size.y, 2 * 1.268f);
    EXPECT_FLOAT_EQ(render->size.x, 0.3f);
    runner.RunFrame();
    EXPECT_FLOAT_EQ(trailObject->transform()->localPosition().y, -render->size.y / 2);
    RunOut(h);

    auto r = note->StartRoutine(move->TrailResize(arrow, trailObject->transform(), render,
                                                  {0, 0, 0}, {0, -4, 0}, 1.0f, MT::Time, 1.0f));
    // The first step covers 1/60 of the way to -4, as frames have already run. The length is the
    // arrow's 3 plus that 4/60, times a factor slightly different from the one above.
    EXPECT_FLOAT_EQ(render->size.y, (3 - (-4.0f / 60)) * 1.269f);
    EXPECT_FLOAT_EQ(trailObject->transform()->localPosition().y, -render->size.y / 2);
    RunOut(r);
}

TEST_F(MoveTest, RotationEndsExactlyOnTheTurnInTheObjectsOwnFrame) {
    mover->SetRotation(engine::Quaternion::Euler(0, 0, 30));
    auto h = note->StartRoutine(move->Rotation(mover, {0, 0, 90}, 0.5f));
    int frames = RunOut(h);
    // Half a second is 30 frames of turning, plus one in which the routine ends.
    EXPECT_NEAR(frames, 31, 1);
    const engine::Quaternion expected =
        engine::Quaternion::Euler(0, 0, 30) * engine::Quaternion::Euler(0, 0, 90);
    // The exact comparison needs the last step to set the final rotation itself, since adding up
    // small turns would leave rounding errors.
    EXPECT_EQ(mover->rotation(), expected);
    EXPECT_NEAR(mover->eulerAngles().z, 120, 1e-3);
}

TEST_F(MoveTest, StoppingTheOwnersRoutinesStopsTheMotionWhereItIs) {
    auto h = note->StartRoutine(move->Translation(mover, {0, 0, 0}, {10, 0, 0}, 1, MT::Time, 1));
    runner.RunFrames(10);
    // The routine belongs to the note that started it, not to the MoveObject that supplied it, so
    // the note is what stops it. It is stopped 10 frames into a one-second move, well short of the
    // end.
    note->StopAllRoutines();
    float x = mover->position().x;
    runner.RunFrames(10);
    EXPECT_EQ(mover->position().x, x);
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(MoveTest, ASecondMoveObjectIsRefusedWithTheWarningOnce) {
    engine::LogCapture log;
    engine.CreateObject("other")->AddComponent<MoveObject>();
    // The first instance keeps the registration; the newcomer does not replace it.
    EXPECT_EQ(MoveObject::use.get(), move);
    EXPECT_EQ(log.Count("Only one instance of the MoveObject script in a scene is allowed"), 1u);
}

}  // namespace
