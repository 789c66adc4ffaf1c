// The chart player on the headless loop: the pre-roll, spawning order, the song clock, ticks,
// the song end, pause and resume, a second song, and the stale-routine rule of reused views.
#include "PlayHarness.h"

#include "play/NoteViewer.h"

#include "platform/log.h"

#include <gtest/gtest.h>

using namespace play;
using namespace playtest;

namespace {

float HeadY(NoteViewer* v) {
    return v->transform()->position().y;
}

TEST(NoteReader, ANoteAtZeroIsSpawnedAtOnceAndArrivesWhenTheMusicStarts) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{0, 0, 0}}}})));
    ASSERT_EQ(h.reader().listNoteViewers().size(), 1u);
    NoteViewer* v = h.reader().listNoteViewers()[0].get();
    EXPECT_FLOAT_EQ(NoteReader::SongTime, -1000);
    h.RunTo(kMusicFrame - 1);
    EXPECT_FALSE(h.field.inst().isPlaying());
    EXPECT_GT(HeadY(v), -2.0f);
    h.RunTo(kMusicFrame);
    EXPECT_TRUE(h.field.inst().isPlaying());
    EXPECT_TRUE(h.field.voices().isPlaying());
    EXPECT_EQ(NoteReader::SongTime, 0.0f);
    EXPECT_FLOAT_EQ(HeadY(v), -2.0f);
}

TEST(NoteReader, AChordIsSpawnedOverTwoFrames) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{500, 0, 0}, {500, 1, 0}}}, {false, {{500, 2, 0}}}})));
    h.RunTo(31);
    EXPECT_EQ(h.reader().listNoteViewers().size(), 0u);
    h.RunTo(32);  // the pre-roll's spawn line is at 500 ms: one note per list
    EXPECT_EQ(h.reader().listNoteViewers().size(), 2u);
    h.RunTo(33);
    ASSERT_EQ(h.reader().listNoteViewers().size(), 3u);
    std::vector<int> keys;
    for (auto& v : h.reader().listNoteViewers())
        keys.push_back(v->musicNote.key);
    EXPECT_EQ(keys[1], 2);  // the opponent's list spawns beside the player's first note
    EXPECT_EQ(keys[0] + keys[2], 1);
}

TEST(NoteReader, AHoldBlocksTheCursorUntilItsEndPassesTheSpawnLine) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{0, 0, 2000}, {500, 1, 0}}}})));
    h.RunTo(FrameAt(1000) - 1);
    ASSERT_EQ(h.reader().listNoteViewers().size(), 1u);
    EXPECT_EQ(h.reader().current_musthit(), -1);
    h.RunTo(FrameAt(1000));  // spawn line = clock + 1000 ms reaches the hold's end
    EXPECT_EQ(h.reader().current_musthit(), 0);
    EXPECT_EQ(h.reader().listNoteViewers().size(), 1u);
    h.RunTo(FrameAt(1000) + 1);  // one spawn per list and frame: the tap comes next
    ASSERT_EQ(h.reader().listNoteViewers().size(), 2u);
    NoteViewer* tap = h.reader().listNoteViewers()[1].get();
    EXPECT_EQ(tap->musicNote.start, 500);
    // Placed by the clock: already at the end of its run past the target, not at its spawn.
    EXPECT_FLOAT_EQ(HeadY(tap), 4 - 1.5f * 6);
}

struct Ticks {
    int bpm;
    int64_t firstTickFrame;
    int ticksInTwoSeconds;
};

TEST(NoteReader, HalfBeatTicksFollowTheAudioPosition) {
    const Ticks cases[] = {{120, kMusicFrame + 16, 8}, {150, kMusicFrame + 13, 10}};
    for (const Ticks& c : cases) {
        PlayHarness h;
        ASSERT_TRUE(h.Load(ChartJson({{true, {{0, 0, 0}}}}, c.bpm)));
        h.RunTo(kMusicFrame + 128);
        auto beats = h.Of("beat");
        ASSERT_EQ(static_cast<int>(beats.size()), c.ticksInTwoSeconds) << c.bpm;
        EXPECT_EQ(beats[0].frame, c.firstTickFrame) << c.bpm;
        for (size_t i = 0; i < beats.size(); ++i)
            EXPECT_EQ(beats[i].value, i % 2 == 0 ? 1 : 0) << c.bpm << " tick " << i;
        if (c.bpm == 150) {
            // Audio at 1.0 s is tick 5: between beats.
            auto at = std::find_if(beats.begin(), beats.end(),
                                   [](const Event& e) { return e.frame == kMusicFrame + 64; });
            ASSERT_NE(at, beats.end());
            EXPECT_EQ(at->value, 1);
        }
    }
}

TEST(NoteReader, TheSongEndsOneSecondBeforeTheInstrumentalEnds) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{0, 0, 0}}}}), 5, "c", 8));
    h.RunTo(FrameAt(4000) - 1);
    EXPECT_FALSE(h.finished);
    h.RunTo(FrameAt(4000));
    ASSERT_EQ(h.Of("finished").size(), 1u);
    EXPECT_EQ(h.Of("finished")[0].frame, FrameAt(4000));
    EXPECT_FALSE(h.field.inst().isPlaying());
    EXPECT_NEAR(h.field.inst().time(), 4.0, 1e-6);
    EXPECT_TRUE(h.field.voices().isPlaying());  // the vocals are left playing
    h.RunTo(FrameAt(6000));
    EXPECT_EQ(h.Of("finished").size(), 1u);
}

TEST(NoteReader, TheClockFollowsPitchAndPlayRateAndStaysAtZeroBeforeAnySong) {
    PlayHarness h;
    h.RunTo(10);
    EXPECT_EQ(NoteReader::SongTime, 0.0f);
    EXPECT_FALSE(h.reader().startGame());
    ASSERT_TRUE(h.Load(ChartJson({{true, {{3000, 0, 0}}}})));
    h.field.inst().SetPitch(1.5f);
    h.RunTo(20);
    EXPECT_FLOAT_EQ(NoteReader::SongTime, -1000 + 10 * kFrameMs * 1.5f);
    h.reader().PauseGame();
    float held = NoteReader::SongTime;
    h.RunTo(40);
    EXPECT_EQ(NoteReader::SongTime, held);
}

TEST(NoteReader, PausingInThePreRollDelaysTheMusicUntilThePreRollEnds) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{0, 0, 0}}}})));
    h.runner.ScheduleAction(20, [&] { h.reader().PauseGame(); });
    h.runner.ScheduleAction(40, [&] { h.reader().ResumeGame(); });
    h.RunTo(40);
    EXPECT_FALSE(h.field.inst().isPlaying());  // resuming in the pre-roll starts nothing
    EXPECT_FALSE(h.reader().judging());
    h.RunTo(kMusicFrame + 20 - 1);
    EXPECT_FALSE(h.field.inst().isPlaying());
    h.RunTo(kMusicFrame + 20);
    EXPECT_TRUE(h.field.inst().isPlaying());
    EXPECT_EQ(NoteReader::SongTime, 0.0f);
}

TEST(NoteReader, PausingInPlayStopsClockAndSourcesAndResumingGoesOn) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{3000, 0, 0}}}})));
    h.RunTo(FrameAt(500));
    h.reader().PauseGame();
    float held = NoteReader::SongTime;
    double audio = h.field.inst().time();
    h.RunTo(FrameAt(500) + 30);
    EXPECT_EQ(NoteReader::SongTime, held);
    EXPECT_EQ(h.field.inst().time(), audio);
    EXPECT_TRUE(h.Of("loss").empty());
    h.reader().ResumeGame();
    h.RunTo(FrameAt(500) + 31);
    EXPECT_GT(NoteReader::SongTime, held);
    EXPECT_TRUE(h.field.inst().isPlaying());
}

TEST(NoteReader, ASecondSongRestartsTheClockAndResynchronisesOnce) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{100, 0, 3000}}}})));
    h.RunTo(40);  // the first song's hold is on the field
    ASSERT_EQ(h.reader().listNoteViewers().size(), 1u);
    ASSERT_TRUE(h.Load(ChartJson({{true, {{5000, 1, 0}}}}, 120, 1.0)));  // 2 s of travel
    EXPECT_FLOAT_EQ(NoteReader::SongTime, -2000);
    EXPECT_EQ(h.reader().musicNotes_musthit().size(), 1u);
    EXPECT_FALSE(h.field.inst().isPlaying());
    h.RunTo(40 + 128);
    EXPECT_TRUE(h.field.inst().isPlaying());
    EXPECT_EQ(NoteReader::SongTime, 0.0f);
    // The first song's hold is off the field: the new clock passing its start judges nothing.
    h.RunTo(40 + 128 + 64);
    EXPECT_TRUE(h.Of("loss").empty());
    EXPECT_TRUE(h.Of("correct").empty());
}

TEST(NoteReader, ARefusedChartLeavesTheCurrentSongPlaying) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{2000, 0, 0}, {2500, 1, 0}}}})));
    h.RunTo(FrameAt(500));
    float clock = NoteReader::SongTime;
    engine::LogCapture log;
    EXPECT_FALSE(h.Load("{\"song\":{\"bpm\":120,\"speed\":2}}", 10, "songs/bad/bad_output"));
    EXPECT_NE(h.reader().lastError().find("songs/bad/bad_output: missing \"notes\""),
              std::string::npos);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "songs/bad/bad_output"));
    EXPECT_EQ(NoteReader::SongTime, clock);
    EXPECT_TRUE(h.field.inst().isPlaying());
    EXPECT_EQ(h.reader().musicNotes_musthit().size(), 2u);
    h.RunTo(FrameAt(3000));
    EXPECT_EQ(h.Of("loss").size(), 2u);  // the song went on and judged its notes
}

TEST(NoteReader, AReusedViewsEarlierTailJourneyNeverActsOnItsNewNote) {
    PlayHarness h;
    // A player hold and an opponent hold share lane 0's template and pool list.
    ASSERT_TRUE(h.Load(ChartJson({{true, {{0, 0, 1500}}}, {false, {{171, 0, 3000}}}})));
    ASSERT_EQ(h.reader().listNoteViewers().size(), 1u);
    NoteViewer* v = h.reader().listNoteViewers()[0].get();
    h.RunTo(10);
    // Hand the view back early, as if its time were up: the next lane-0 note reuses it.
    h.field.pool->DestroyNow(v->gameObject(), h.field.templates[0]);
    h.RunTo(11);
    ASSERT_EQ(h.reader().listNoteViewers().size(), 1u);
    EXPECT_EQ(v->musicNote.start, 171);
    EXPECT_TRUE(v->gameObject()->activeSelf());
    engine::Transform* tail = v->endTail.get();
    ASSERT_NE(tail, nullptr);
    const float placed = tail->position().y;
    // The first note's tail journey was due after 1.5 s; the new note's is due after 3 s.
    h.RunTo(120);
    EXPECT_EQ(tail->position().y, placed);
}

TEST(NoteReader, JourneysOfHandedBackViewsDoNotPileUpOnTheChartPlayer) {
    PlayHarness h;
    std::vector<N> taps;
    for (int i = 0; i < 40; ++i)
        taps.push_back({i * 300, 0, 0});
    ASSERT_TRUE(h.Load(ChartJson({{true, taps}}), 16));
    h.RunTo(FrameAt(12500));
    EXPECT_EQ(h.Of("loss").size(), 40u);
    // A missed tap's head is still running past its target when the pool takes it back, so
    // its journey would wait for good; each reuse ends the previous one.
    EXPECT_LT(h.reader().listNoteViewers().size(), 10u);
    EXPECT_LT(h.engine.routines().Count(), 30u);
}

TEST(NoteViewer, SortingOrdersDecreaseOneByOneAndTrailsFollowHoldLength) {
    PlayHarness h;
    NoteViewer::topLod = 0;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{0, 0, 0}, {20, 1, 1}, {40, 2, 2}, {60, 3, 450}}}})));
    h.RunTo(4);
    auto& views = h.reader().listNoteViewers();
    ASSERT_EQ(views.size(), 4u);
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(views[i]->sortingGroup->sortingOrder, -static_cast<int>(i) - 1);
    EXPECT_FALSE(views[0]->trailRender->enabled());  // tap
    EXPECT_FALSE(views[1]->trailRender->enabled());  // 1 ms: below 2
    EXPECT_TRUE(views[2]->trailRender->enabled());   // 2 ms: shown
    EXPECT_TRUE(views[3]->trailRender->enabled());
    // 450 ms of a 1 s journey over −6 units, stretched by 1.268.
    EXPECT_FLOAT_EQ(views[3]->trailRender->size.y, 0.45f * -6.0f / 1.0f * 1.268f);
    EXPECT_FLOAT_EQ(views[3]->trail->localPosition().y, -0.5f * views[3]->trailRender->size.y);
    NoteViewer::topLod = -32768;
    EXPECT_EQ(NoteViewer::TopLayer(), -1);
}

TEST(NoteReader, DiedStopsEverything) {
    PlayHarness h;
    ASSERT_TRUE(h.Load(ChartJson({{true, {{500, 0, 0}, {900, 1, 0}}}})));
    h.RunTo(FrameAt(100));
    h.reader().Died();
    for (auto& v : h.reader().listNoteViewers())
        EXPECT_FALSE(v->gameObject()->activeSelf());
    EXPECT_FALSE(h.field.inst().isPlaying());
    h.RunTo(FrameAt(3000));
    EXPECT_TRUE(h.Of("loss").empty());
    EXPECT_TRUE(h.Of("beat").empty() || h.Of("beat").back().frame <= FrameAt(100));
    EXPECT_FALSE(h.finished);
}

}  // namespace
