// The play screen over whole songs: scoring, combo and pop-ups, the camera's beat zoom, death and
// the loss panel, the win, retry, pause, the hand-offs in order, and songs that cannot be played.
#include "PlayHarness.h"
#include "PlayScreenFixture.h"

#include "play/Practice.h"

#include "platform/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace play::testing;
using play::GAMESTATE;
using play::PressState;

namespace {

// Holds the song files the play screen reads. As a fixture member it outlives the PlayScreen
// objects in the test bodies, and a test can add or remove files before it builds a screen.
class SceneProcessTest : public ::testing::Test {
  protected:
    TestContent content;
};

// The counters have been reset and the song's first note is still seconds away.
void RunIntoSong(PlayScreen& p) {
    // The counters reset half a second in, so steps reported earlier would be wiped. The check
    // below is an ASSERT inside a helper: on failure it leaves the helper, and the calling test
    // still goes on.
    p.RunSeconds(0.6);
    ASSERT_TRUE(p.screen->unavailable().empty()) << p.screen->unavailable();
}

struct ScoringCase {
    PressState grade;
    int steps;
    int score, combo, stars;
    int lastPoints;  // the last step's points
    float health;    // the bar after the steps (it holds at most 5)
    size_t popUp;    // the entry of perfectEffects that shows
};

TEST_F(SceneProcessTest, ScoringStepsAddPointsComboHealthPopUpsAndVibrations) {
    const ScoringCase cases[] = {
        {PressState::Sick, 20, 820, 20, 3, 60, 5.0f, 0},  // 20 × 20 + 2 × (1 + … + 20)
        {PressState::Bad, 10, 50, 0, 1, 5, 5.0f, 2},
        {PressState::Good, 6, 102, 6, 3, 22, 4.5f, 1},  // (102 − 30) ÷ 90 reaches 0.8 at six
        {PressState::Good, 5, 80, 5, 2, 20, 3.75f, 1},
        {PressState::Shit, 4, 0, 0, 1, 0, 1.0f, 3},
    };
    for (const ScoringCase& c : cases) {
        SCOPED_TRACE(fmt::format("{} × {}", c.steps, play::PressStateName(c.grade)));
        PlayScreen p;
        RunIntoSong(p);
        for (int i = 0; i < c.steps; ++i)
            p.field.reader->callback_correct(play::MusicNote(4400, 0, 0, true, nullptr), c.grade);
        EXPECT_EQ(p.screen->scorePoints(), c.score);
        EXPECT_EQ(p.screen->comboCount(), c.combo);
        EXPECT_EQ(p.screen->correctCount(), c.steps);
        EXPECT_EQ(p.screen->CalculateStars(), c.stars);
        EXPECT_EQ(p.fakes.vibration->calls, std::vector<int>(static_cast<size_t>(c.steps), 50));
        // The status line shows the score before the last step's points.
        EXPECT_EQ(p.status->text,
                  fmt::format("loss: 0 correct: {} score: {}", c.steps, c.score - c.lastPoints));
        EXPECT_FLOAT_EQ(p.heath->Value(), c.health);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(p.effects[i]->activeSelf(), i == c.popUp) << i;
        p.RunSeconds(0.35);
        EXPECT_FALSE(p.effects[c.popUp]->activeSelf());
        // The combo shows its count while it grows.
        const size_t glyphs = c.combo > 0 ? std::to_string(c.combo).size() : 0;
        EXPECT_EQ(p.digits->glyphs().size(), glyphs);
    }
}

// The arguments are points, misses and correct steps. With n as misses plus correct steps, the
// ratio is (points − 5n) ÷ 15n, so a miss lowers it without taking points away: 95 points with one
// miss and six steps give n = 7 and 60 ÷ 105.
TEST(PlayRules, StarsFromTheRatioOfPointsToSteps) {
    using play::PlayRules::CalculateStars;
    // With n = 0 the ratio would divide by zero, so this case has to be answered separately. It is
    // also what a song with no judged note gets.
    EXPECT_EQ(CalculateStars(0, 0, 0), 1);  // nothing judged
    EXPECT_EQ(CalculateStars(820, 0, 20), 3);
    EXPECT_EQ(CalculateStars(50, 0, 10), 1);
    EXPECT_EQ(CalculateStars(95, 1, 6), 1);   // (95 − 35) ÷ 105 = 0.571
    EXPECT_EQ(CalculateStars(100, 1, 6), 2);  // (100 − 35) ÷ 105 = 0.619
    EXPECT_EQ(CalculateStars(120, 1, 6), 3);  // (120 − 35) ÷ 105 = 0.809
}

TEST_F(SceneProcessTest, TheComboHidesOneSecondAfterItsLastIncrease) {
    PlayScreen p;
    RunIntoSong(p);
    const play::MusicNote note(4400, 0, 0, true, nullptr);
    p.field.reader->callback_correct(note, PressState::Sick);
    p.RunFrames(1);
    EXPECT_EQ(p.comboAnimator->currentStateName(), "shown");
    p.RunSeconds(0.5);
    // The second increase has to restart the one-second wait; if it did not, the combo would be
    // gone at the next check, 1.3 s after the first.
    p.field.reader->callback_correct(note, PressState::Good);
    EXPECT_EQ(p.digits->glyphs().size(), 1u);
    p.RunSeconds(0.8);  // 1.3 s after the first increase, 0.8 s after the last
    EXPECT_EQ(p.comboAnimator->currentStateName(), "shown");
    // Now 1.1 s have passed since the last increase, just over the limit.
    p.RunSeconds(0.3);
    EXPECT_EQ(p.comboAnimator->currentStateName(), "hidden");
}

TEST_F(SceneProcessTest, TheCameraZoomAlternatesOnTheTicksAndClosesInOnDeath) {
    PlayScreen p;
    p.RunFrames(1);
    EXPECT_FLOAT_EQ(p.camera->orthographicSize, play::PlayRules::kCloseUpZoom);
    std::vector<float> sizes;
    // The screen's own handler is kept and called first, so that the size recorded is the one this
    // tick has just set. The wrapping comes after the first frame, when that handler is in place;
    // replacing it outright would stop the zoom.
    auto tick = p.field.reader->callback_beat;
    p.field.reader->callback_beat = [&](int half) {
        tick(half);
        sizes.push_back(p.camera->orthographicSize);
    };
    ASSERT_TRUE(p.RunToState(GAMESTATE::FAIL));
    // Guards the loop below, which would pass on an empty list.
    ASSERT_GE(sizes.size(), 6u);
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_FLOAT_EQ(sizes[i], i % 2 == 0 ? 4.95f : 5.0f) << "tick " << i;
    // The last word belongs to the death sequence: the camera is back at the size it had on the
    // first frame, whatever the last tick set.
    EXPECT_FLOAT_EQ(p.camera->orthographicSize, play::PlayRules::kCloseUpZoom);
}

TEST_F(SceneProcessTest, HandOffsOfAWonSongInOrderWithThePanelsTheySee) {
    PlayScreen p;
    play::Autoplay* autoplay = p.AddAutoplay();
    ASSERT_TRUE(p.RunToState(GAMESTATE::WIN));
    EXPECT_EQ(p.recorder.Names(),
              (std::vector<std::string>{"State:IDLD", "SongStart", "State:PLAYING", "SongEnd",
                                        "WinSteps", "NextCells", "State:WIN", "Win"}));
    const Handoff* steps = p.recorder.Find("WinSteps");
    const Handoff* win = p.recorder.Find("Win");
    // The suggestions come after the stars are stored and lit, before the panel shows.
    const Handoff* next = p.recorder.Find("NextCells");
    EXPECT_EQ(next->stars, 3);
    EXPECT_FALSE(next->winPanel);
    EXPECT_EQ(next->song, p.selected.get());
    const catalogue::ScoreManager& store = *catalogue::ScoreManager::manager.get();
    EXPECT_EQ(store.GetStars(*p.selected), 3);
    EXPECT_TRUE(store.hasUnlock(*p.selected));
    EXPECT_EQ(store.justPlaySong(), "tutorial");
    EXPECT_FALSE(steps->winPanel);
    EXPECT_TRUE(steps->playPanel);
    EXPECT_TRUE(win->winPanel && !win->playPanel && !win->lossPanel && !win->pausePanel);
    EXPECT_EQ(steps->stars, 3);
    EXPECT_EQ(steps->song, p.selected.get());
    EXPECT_EQ(win->song, p.selected.get());
    // Every player note pressed on time: nothing missed, every step counted.
    EXPECT_EQ(p.screen->lossCount(), 0);
    EXPECT_GT(p.screen->correctCount(),
              static_cast<int>(p.field.reader->musicNotes_musthit().size()) - 1);
    EXPECT_EQ(autoplay->downs(), static_cast<int64_t>(p.field.reader->musicNotes_musthit().size()));
    EXPECT_EQ(p.scoreText->text, std::to_string(p.screen->scorePoints()));
    for (engine::GameObject* star : p.stars)
        EXPECT_TRUE(star->activeSelf());
}

TEST_F(SceneProcessTest, HandOffsOfALostSongAndTheDeathSequence) {
    PlayScreen p;
    // Nothing presses the lanes here, so the song's own notes are missed until the bar runs out.
    ASSERT_TRUE(p.RunToState(GAMESTATE::FAIL));
    EXPECT_EQ(p.recorder.Names(),
              (std::vector<std::string>{"State:IDLD", "SongStart", "State:PLAYING", "HealthEmpty",
                                        "State:FAIL", "Loss"}));
    const Handoff* empty = p.recorder.Find("HealthEmpty");
    const Handoff* loss = p.recorder.Find("Loss");
    EXPECT_TRUE(empty->playPanel && !empty->lossPanel);
    EXPECT_TRUE(loss->lossPanel && !loss->playPanel && !loss->winPanel);
    // The death sequence between them: 0.9 s to the close-up, 0.5 s more to the panel.
    EXPECT_NEAR(loss->time - empty->time, 1.4, 2.5 / kFps);
    // Each miss takes 1 from the bar, which starts at 0 and is empty at −5, so the fifth miss ends
    // the song.
    EXPECT_EQ(empty->song, p.selected.get());
    EXPECT_EQ(p.screen->lossCount(), 5);  // from 0 to the bar's minimum of −5
    EXPECT_TRUE(p.heath->IsEmpty());
    // Judging has to stop with the death; otherwise later notes would go on adding misses behind
    // the loss panel.
    EXPECT_FALSE(p.field.reader->judging());
    for (auto& v : p.field.reader->listNoteViewers())
        EXPECT_FALSE(v->gameObject()->activeSelf());
    EXPECT_EQ(p.mukbang->animator->currentStateName(), "miss");
    // A loss writes nothing to the progress store, and asks for no suggestions.
    EXPECT_FALSE(engine::PreferenceStore::HasKey("tutorial_1_star"));
    EXPECT_FALSE(engine::PreferenceStore::HasKey("tutorial_1_unlock"));
    EXPECT_FALSE(engine::PreferenceStore::HasKey("justPlayed"));
    EXPECT_EQ(p.recorder.Count("NextCells"), 0u);
}

TEST_F(SceneProcessTest, EachWinStoresItsOwnStarsAndOnlyTwoOrMoreUnlock) {
    // A song that ends with nothing judged is a one-star win.
    auto winWithNothingJudged = [](PlayScreen& p) {
        // Runs past the counter reset first, then ends the song by hand. CalculateStars(0, 0, 0)
        // gives one star, so this is a win without a single judged note.
        RunIntoSong(p);
        p.screen->FinishedMusic();
        ASSERT_EQ(p.screen->state(), GAMESTATE::WIN);
    };
    {
        SCOPED_TRACE("a one-star win of a locked song leaves it locked");
        PlayScreen p;
        winWithNothingJudged(p);
        // The default of −1 tells a star count that was never stored from a stored one.
        EXPECT_EQ(engine::PreferenceStore::GetInt("tutorial_1_star", -1), 1);
        EXPECT_FALSE(engine::PreferenceStore::HasKey("tutorial_1_unlock"));
        // The last song won is recorded even when the win is too weak to unlock it.
        EXPECT_EQ(engine::PreferenceStore::GetString("justPlayed"), "tutorial");
        EXPECT_TRUE(p.stars[0]->activeSelf());
        EXPECT_FALSE(p.stars[1]->activeSelf());
    }
    {
        SCOPED_TRACE("a three-star win, then a weaker one: the stars drop, the unlock stays");
        PlayScreen p;
        p.AddAutoplay();
        // The autoplay's win stores three stars and the unlock, which the second win is then
        // measured against.
        ASSERT_TRUE(p.RunToState(GAMESTATE::WIN));
        EXPECT_EQ(engine::PreferenceStore::GetInt("tutorial_1_star"), 3);
        EXPECT_EQ(engine::PreferenceStore::GetInt("tutorial_1_unlock"), 1);
        p.screen->ClickRetry();
        // Switched off before the second run so that it presses nothing; the retry stays on the
        // same screen and would otherwise be played for full stars again.
        p.engine.FindObjectOfType<play::Autoplay>()->gameObject()->SetActive(false);
        winWithNothingJudged(p);
        // The latest result replaces the better one: 3 becomes 1, while the unlock flag on the
        // next line is left alone.
        EXPECT_EQ(engine::PreferenceStore::GetInt("tutorial_1_star"), 1);
        EXPECT_EQ(engine::PreferenceStore::GetInt("tutorial_1_unlock"), 1);
        EXPECT_EQ(p.recorder.Count("NextCells"), 2u);
    }
}

TEST_F(SceneProcessTest, AChordMissedAtLowHealthReportsTheLossOnceAndDiesOnce) {
    // Four single misses bring the bar to −4; the chord's first miss empties it.
    content.Song("chord", playtest::ChartJson({{true,
                                                {{1000, 0, 0},
                                                 {1500, 1, 0},
                                                 {2000, 2, 0},
                                                 {2500, 3, 0},
                                                 {3000, 0, 0},
                                                 {3000, 1, 0},
                                                 {3000, 2, 0},
                                                 {3000, 3, 0}}}}));
    {
        PlayScreen p(Song("chord"));
        // The four single notes take the bar from 0 to −4. The four notes at 3000 are then missed
        // together, and the first of them brings −5.
        ASSERT_TRUE(p.RunToState(GAMESTATE::FAIL, 30));
        // Longer than the 1.4 s death sequence, so that a second one started by the rest of the
        // chord would have time to show up in the counts.
        p.RunSeconds(2);
        EXPECT_EQ(p.recorder.Count("HealthEmpty"), 1u);
        EXPECT_EQ(p.recorder.Count("State:FAIL"), 1u);
        EXPECT_EQ(p.recorder.Count("Loss"), 1u);
        // Four singles and one chord note: the chord's other three misses arrive after the bar is
        // empty and are not counted.
        EXPECT_EQ(p.screen->lossCount(), 5);
    }
    // However the misses reach an empty bar, and during the death sequence too.
    PlayScreen q(Song("chord"));
    RunIntoSong(q);
    // Half a point above empty, so a single miss of 1 is enough. Of the two reported below in the
    // same frame, the second already meets an empty bar.
    q.heath->SetHealth(q.heath->min + 0.5f);
    const play::MusicNote none;
    q.field.reader->callback_loss(none, 1);
    q.field.reader->callback_loss(none, 1);
    // Stops inside the 0.9 s before the close-up, so the next miss lands in the middle of the
    // death sequence.
    q.RunSeconds(0.5);
    q.field.reader->callback_loss(none, 1);
    ASSERT_TRUE(q.RunToState(GAMESTATE::FAIL, 5));
    q.RunSeconds(2);
    EXPECT_EQ(q.recorder.Count("HealthEmpty"), 1u);
    EXPECT_EQ(q.recorder.Count("State:FAIL"), 1u);
    EXPECT_EQ(q.recorder.Count("Loss"), 1u);
    // Still 1.4 s from the first report to the panel: the late miss has neither restarted nor
    // shortened the sequence.
    EXPECT_NEAR(q.recorder.Find("Loss")->time - q.recorder.Find("HealthEmpty")->time, 1.4,
                2.5 / kFps);
}

TEST_F(SceneProcessTest, RetryFromTheLossPanelStartsTheSameSongAgain) {
    PlayScreen p;
    ASSERT_TRUE(p.RunToState(GAMESTATE::FAIL));
    // Kept to compare after the retry, where a list that was added to instead of rebuilt would
    // have grown.
    const size_t notes = p.field.reader->musicNotes_musthit().size();
    p.screen->ClickRetry();
    EXPECT_TRUE(p.gamePlayMenu->activeSelf());
    EXPECT_FALSE(p.lossMenu->activeSelf());
    EXPECT_EQ(p.screen->state(), GAMESTATE::PLAYING);
    EXPECT_EQ(p.recorder.Count("SongStart"), 2u);
    EXPECT_EQ(p.screen->lossCount(), 5);  // the counters reset half a second in
    // Passes the half second after which the counters reset; until then the panel's old figures
    // remain readable.
    p.RunSeconds(0.6);
    EXPECT_EQ(p.screen->lossCount(), 0);
    EXPECT_LT(play::NoteReader::SongTime, 0);  // the pre-roll of the new start
    EXPECT_EQ(p.field.reader->musicNotes_musthit().size(), notes);
    EXPECT_DOUBLE_EQ(p.heath->Value(), 0);
    ASSERT_TRUE(p.RunToState(GAMESTATE::FAIL));  // and it plays to its end again
    // The recorder runs across both attempts, so two of each means one death per attempt.
    EXPECT_EQ(p.recorder.Count("HealthEmpty"), 2u);
    EXPECT_EQ(p.recorder.Count("Loss"), 2u);
}

TEST_F(SceneProcessTest, PauseStopsTheSongAndOnlyAPlayingSongPauses) {
    PlayScreen p;
    // Inside the half-second intro, so the pause has to hold back a song that is not yet running.
    p.RunSeconds(0.2);
    p.screen->TogglePause();  // during the intro, before the song has loaded
    EXPECT_TRUE(p.pauseMenu->activeSelf());
    EXPECT_FALSE(p.gamePlayMenu->activeSelf());
    // Long enough for the intro to have ended and the song to have started if the pause did not
    // hold. The clock is then read twice, 1 s apart, and must not move.
    p.RunSeconds(3);
    const float frozen = play::NoteReader::SongTime;
    p.RunSeconds(1);
    EXPECT_EQ(play::NoteReader::SongTime, frozen);
    EXPECT_FALSE(p.field.inst().isPlaying());
    p.screen->TogglePause();
    EXPECT_EQ(p.screen->state(), GAMESTATE::PLAYING);
    EXPECT_TRUE(p.gamePlayMenu->activeSelf() && !p.pauseMenu->activeSelf());
    p.RunSeconds(3);
    // Song time is in ms: 3 s of play give about 3000, and the 500 below that leave room for what
    // remained of the intro.
    EXPECT_GT(play::NoteReader::SongTime, frozen + 2500);
    EXPECT_TRUE(p.field.inst().isPlaying());

    ASSERT_TRUE(p.RunToState(GAMESTATE::FAIL));
    // A toggle after the death must not swap the loss panel for the pause panel or change the
    // state.
    p.screen->TogglePause();  // the loss panel stays
    EXPECT_EQ(p.screen->state(), GAMESTATE::FAIL);
    EXPECT_TRUE(p.lossMenu->activeSelf() && !p.pauseMenu->activeSelf());
}

TEST_F(SceneProcessTest, TheScreenIsKeptOnWhileASongIsUnderWayAndNotOnItsResult) {
    PlayScreen p;
    p.RunSeconds(0.2);
    EXPECT_FALSE(p.fakes.screenWake->on());  // the intro, before the song has loaded
    p.RunSeconds(3);
    ASSERT_EQ(p.screen->state(), GAMESTATE::PLAYING);
    EXPECT_TRUE(p.fakes.screenWake->on());
    p.screen->TogglePause();
    EXPECT_TRUE(p.fakes.screenWake->on());  // a pause is still the song
    p.screen->TogglePause();
    EXPECT_TRUE(p.fakes.screenWake->on());
    ASSERT_TRUE(p.RunToState(GAMESTATE::FAIL));
    EXPECT_FALSE(p.fakes.screenWake->on());
}

TEST_F(SceneProcessTest, StatesOutsideTheTableChangeNothing) {
    PlayScreen p;
    p.RunFrames(2);
    const size_t calls = p.recorder.calls.size();
    // Values cast from plain integers, one of them negative, stand for a state the screen has no
    // entry for. Such a call must return before it touches the panels, the state or the hand-offs.
    for (int bad : {7, -1, 6}) {
        p.screen->GameState(static_cast<GAMESTATE>(bad));
        EXPECT_EQ(p.screen->state(), GAMESTATE::IDLD);
        EXPECT_TRUE(p.gamePlayMenu->activeSelf());
        EXPECT_FALSE(p.winMenu->activeSelf() || p.lossMenu->activeSelf() ||
                     p.pauseMenu->activeSelf());
    }
    EXPECT_EQ(p.recorder.calls.size(), calls);
}

TEST_F(SceneProcessTest, ASongStartedByNameMakesNoHandOff) {
    PlayScreen p;
    p.RunFrames(1);
    // Drops what the normal start has recorded so far, so that the list below belongs to the song
    // started by name alone.
    p.recorder.calls.clear();
    p.screen->Play("tutorial");
    ASSERT_TRUE(p.RunToState(GAMESTATE::FAIL));
    // State changes are still reported. The start, empty-health and loss hand-offs, which would
    // carry a song, are absent because song() is null here.
    EXPECT_EQ(p.recorder.Names(), (std::vector<std::string>{"State:PLAYING", "State:FAIL"}));
    EXPECT_EQ(p.screen->song(), nullptr);
}

// One way to make a song unplayable: spoil edits the content before the screen is built, character
// is the opponent asked for, and named is the text the message must contain.
struct Unplayable {
    const char* what;
    std::function<void(TestContent&)> spoil;
    std::string character;
    const char* named;  // in the message
};

TEST_F(SceneProcessTest, ASongThatCannotBeLoadedNamesTheFileAndDoesNotStart) {
    const Unplayable cases[] = {
        {"no vocals", [](TestContent& c) { c.Remove("songs/tutorial/Voices.ogg"); }, "dad",
         "songs/tutorial/Voices"},
        {"no instrumental", [](TestContent& c) { c.Remove("songs/tutorial/Inst.ogg"); }, "dad",
         "songs/tutorial/Inst"},
        {"no chart", [](TestContent& c) { c.Remove("songs/tutorial/tutorial_output.json"); }, "dad",
         "songs/tutorial/tutorial_output"},
        {"a broken chart",
         [](TestContent& c) { c.Write("songs/tutorial/tutorial_output.json", "{\"song\":"); },
         "dad", "tutorial_output"},
        {"no character", [](TestContent&) {}, "nobody", "chars/nobody/nobody"},
    };
    for (const Unplayable& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh content for each row, so that one row's damage does not carry over into the next.
        // It must be spoiled before the PlayScreen below is made.
        TestContent spoiled;
        c.spoil(spoiled);
        PlayScreen p(Song("tutorial", 1, c.character));
        // Past the half-second intro, so loading has been tried by now.
        p.RunSeconds(1);
        EXPECT_EQ(p.recorder.Count("SongUnavailable"), 1u);
        EXPECT_NE(p.recorder.unavailable.find(c.named), std::string::npos)
            << p.recorder.unavailable;
        // The hand-off and the screen's own accessor must give the same message.
        EXPECT_EQ(p.screen->unavailable(), p.recorder.unavailable);
        EXPECT_NE(p.screen->state(), GAMESTATE::PLAYING);
        EXPECT_FALSE(p.field.reader->startGame());
        // Further time in which a song that had started in spite of the error would begin to miss
        // notes or end.
        p.RunSeconds(3);
        // Counts cannot be negative, so a sum of 0 means that neither hand-off was made.
        EXPECT_EQ(p.recorder.Count("SongEnd") + p.recorder.Count("HealthEmpty"), 0u);
    }
}

TEST_F(SceneProcessTest, AnUnplayableSongReturnsToTheMenuWhenThereIsOne) {
    content.Remove("songs/tutorial/Voices.ogg");
    PlayScreen p;
    p.engine.RegisterScene("Menu", [](engine::Engine& e) { e.CreateObject("Menu"); });
    p.RunSeconds(1);
    EXPECT_EQ(p.engine.activeSceneName(), "Menu");
    EXPECT_NE(p.engine.Find("Menu"), nullptr);
    // The menu is told why, once.
    const std::string notice = catalogue::SongData::TakeUnplayable();
    EXPECT_NE(notice.find("songs/tutorial/Voices"), std::string::npos) << notice;
    EXPECT_EQ(catalogue::SongData::TakeUnplayable(), "");
}

}  // namespace

namespace {

// A practice run: the same song won at 0.75x takes 4/3 as long, every note still hit, with
// the stars on the panel and the songs that follow suggested, but nothing stored and no
// WinSteps hand-off; an ordinary start plays at full speed and stores them.
TEST_F(SceneProcessTest, APracticeRunPlaysSlowerAndStoresNothing) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "the browser build has no time-stretcher and offers no practice run";
#endif
    struct Run {
        double songEnd;  // game time of SongEnd, s
        int correct, loss, score;
        std::vector<std::string> names;
    };
    auto play = [](bool practice) {
        // The song starts in the screen's first frame: chosen before it runs.
        PlayScreen p;
        if (practice)
            EXPECT_TRUE(play::Practice::Choose(p.engine, 0.75f));
        else
            play::Practice::Clear(p.engine);
        p.AddAutoplay();
        EXPECT_TRUE(p.RunToState(GAMESTATE::WIN, 200));
        EXPECT_EQ(p.screen->practice(), practice);
        EXPECT_FLOAT_EQ(p.field.reader->playRate(), practice ? 0.75f : 1.0f);
        const auto* end = p.recorder.Find("SongEnd");
        Run r{end ? end->time : 0, p.screen->correctCount(), p.screen->lossCount(),
              p.screen->scorePoints(), p.recorder.Names()};
        // A practice run leaves the progress store as it found it: no stars, no unlock, not the
        // last song won.
        const catalogue::ScoreManager& store = *p.progress;
        EXPECT_EQ(store.GetStars(*p.selected), practice ? 0 : 3);
        EXPECT_EQ(store.hasUnlock(*p.selected), !practice);
        EXPECT_EQ(store.justPlaySong() == p.selected->song, !practice);
        for (engine::GameObject* star : p.stars)
            EXPECT_TRUE(star->activeSelf());
        return r;
    };
    const Run normal = play(false);
    const Run practice = play(true);
    EXPECT_EQ(practice.loss, 0);
    EXPECT_EQ(practice.correct, normal.correct);
    EXPECT_EQ(practice.score, normal.score);
    // The intro's 0.5 s and the pre-roll come before the clock's part.
    EXPECT_NEAR(practice.songEnd - 0.5, (normal.songEnd - 0.5) / 0.75, 0.5);
    EXPECT_EQ(practice.names,
              (std::vector<std::string>{"State:IDLD", "SongStart", "State:PLAYING", "SongEnd",
                                        "NextCells", "State:WIN", "Win"}));
    EXPECT_TRUE(std::find(normal.names.begin(), normal.names.end(), "WinSteps") !=
                normal.names.end());
    engine::Engine fresh;
    EXPECT_FALSE(play::Practice::Choose(fresh, 0.5f));
    EXPECT_FALSE(play::Practice::chosen(fresh));
}


// A replay watched in a window whose frames come unevenly (8 to 40 ms, never the attempt's)
// gives the attempt's judgements and score: each recorded press and release is judged at the
// clock it was recorded at, however long the frame that delivers it (a tap the attempt lifted a
// frame later is no longer lost inside one long frame).
TEST_F(SceneProcessTest, AReplayInUnevenFramesGivesTheAttemptsJudgements) {
    PlayScreen p;
    p.AddAutoplay();
    std::vector<std::string> judged;
    play::NoteReader* r = p.field.reader;
    auto correct = r->callback_correct;
    r->callback_correct = [&](const play::MusicNote& n, PressState g) {
        judged.push_back(fmt::format("{} {} {}", n.start, n.key, play::PressStateName(g)));
        correct(n, g);
    };
    auto loss = r->callback_loss;
    r->callback_loss = [&](const play::MusicNote& n, int s) {
        judged.push_back("loss");
        loss(n, s);
    };
    auto runTo = [&p](GAMESTATE state) {
        for (int f = 0; f < 200 * 64 && p.screen->state() != state; ++f)
            p.RunFrames(1);
        return p.screen->state() == state;
    };
    ASSERT_TRUE(runTo(GAMESTATE::WIN));
    const std::vector<std::string> attempt = judged;
    const int score = p.screen->scorePoints();
    ASSERT_GT(attempt.size(), 50u);
    ASSERT_TRUE(p.screen->lastReplay().has_value());

    judged.clear();
    p.runner.SetFrameTimeScript([](int64_t frame) {
        const double ms[] = {8, 31, 12, 40, 22, 9, 27};
        return ms[frame % 7] / 1000;
    });
    p.screen->WatchReplay();
    ASSERT_TRUE(runTo(GAMESTATE::PLAYING));
    ASSERT_TRUE(runTo(GAMESTATE::WIN));
    EXPECT_EQ(judged, attempt);
    EXPECT_EQ(p.screen->scorePoints(), score);
    EXPECT_EQ(r->unpresentedPresses(), 0);
}

}  // namespace

namespace {

// Five misses end a song from its start in normal play (the tutorial at easy too); a practice
// run with no press at all goes on with its bar empty, shown in the bar's own colour, through
// to the song's end, and a hit fills the bar back as usual.
TEST_F(SceneProcessTest, APracticeRunGoesOnWithAnEmptyBarToTheSongsEnd) {
    for (float rate : {0.0f, 1.0f, 0.9f}) {
        const bool practice = rate > 0;
        SCOPED_TRACE(practice ? fmt::format("practice {}x", rate) : std::string("normal play"));
        PlayScreen p(Song("tutorial", 0));  // the tutorial at easy
        // The song starts in the screen's first frame: chosen before it runs.
        if (practice)
            ASSERT_TRUE(play::Practice::Choose(p.engine, rate));
        else
            play::Practice::Clear(p.engine);
        if (!practice) {
            ASSERT_TRUE(p.RunToState(GAMESTATE::FAIL));
            EXPECT_EQ(p.screen->lossCount(), 5);
            EXPECT_FALSE(p.heath->showsKeepsGoing());
            continue;
        }
        ASSERT_TRUE(p.RunToState(GAMESTATE::WIN, 200));
        EXPECT_GT(p.screen->lossCount(), 5);
        EXPECT_TRUE(p.heath->IsEmpty());
        EXPECT_TRUE(p.heath->showsKeepsGoing());
        EXPECT_EQ(p.heath->heath->color, p.heath->keepsGoingColor);
        EXPECT_EQ(p.recorder.Count("HealthEmpty"), 0u);
        EXPECT_EQ(p.recorder.Count("Loss"), 0u);
        EXPECT_FALSE(p.screen->dying());
        // What the bar shows goes with the health: a hit takes it off the empty end.
        p.screen->Correct(play::MusicNote{}, PressState::Sick);
        EXPECT_FALSE(p.heath->showsKeepsGoing());
        EXPECT_NE(p.heath->heath->color, p.heath->keepsGoingColor);
    }
}

}  // namespace
