// The chart player: loads a song, drives the song clock, runs the pre-roll, spawns every note
// ahead of its start as a pooled note view, judges presses and holds, emits half-beat ticks and
// reports the song's end, all through its callbacks.
#pragma once

#include "platform/render.h"
#include "play/MusicNote.h"
#include "play/RateTime.h"
#include "play/TimingOptions.h"
#include "presentation/SongClock.h"

#include "platform/audio.h"
#include "platform/fields.h"
#include "platform/resources.h"
#include "platform/routine.h"
#include "platform/scene.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace play {

class BeatZoom;
class NoteViewer;

// The chart player is the song clock the motion routines read: it registers itself as the
// `SongClock` together with `use`.
class NoteReader : public presentation::SongClock {
  public:
    static engine::LatestInstance<NoteReader> use;
    // The song clock in ms: 0 at the start of the instrumental, negative in the pre-roll.
    static float SongTime;

    // Scene settings.
    // 0: the instrumental (the clock's reference and the song end); 1: the vocals.
    std::vector<engine::Ref<engine::AudioSource>> audioSources;
    engine::Ref<engine::AudioSource> missAudiSource;
    std::array<engine::Ref<engine::GameObject>, 4> templateNotes;
    engine::Ref<engine::GameObject> templateTail;
    std::array<engine::Ref<engine::SpriteRenderer>, 4> targetRender;
    std::array<engine::Ref<engine::SpriteRenderer>, 4> growTargetRender;
    std::array<engine::Color, 5> colors;
    std::array<engine::Asset<engine::Sprite>, 4> normalSprites;
    std::array<engine::Asset<engine::Sprite>, 4> pressSprites;
    std::array<engine::Asset<engine::Sprite>, 4> correctSprites;
    std::vector<engine::Ref<engine::GameObject>> particleTemplate;
    std::vector<engine::Ref<BeatZoom>> beatZooms;

    // Scene settings, and the controls content may bind.
    template <class V>
    void fields(V& v) {
        v("audioSources", audioSources);
        v("missAudiSource", missAudiSource);
        v("templateNotes", templateNotes);
        v("templateTail", templateTail);
        v("targetRender", targetRender);
        v("growTargetRender", growTargetRender);
        v("colors", colors);
        v("normalSprites", normalSprites);
        v("pressSprites", pressSprites);
        v("correctSprites", correctSprites);
        v("particleTemplate", particleTemplate);
        v("beatZooms", beatZooms);
        v.Method("PauseGame", &NoteReader::PauseGame);
        v.Method("ResumeGame", &NoteReader::ResumeGame);
        v.Method("Pause", &NoteReader::Pause);
        v.Method("Resume", &NoteReader::Resume);
    }

    std::function<void(const MusicNote&, int)> callback_loss;
    std::function<void(const MusicNote&, PressState)> callback_correct;
    std::function<void(const MusicNote&)> callback_hit;
    std::function<void()> callback_finished;
    std::function<void(int)> callback_beat;
    // The first scoring step of a note pressed down: the press's error in ms against the note's
    // start (negative early, positive late), as judged (after the input offset). Absent: skipped.
    std::function<void(const MusicNote&, float)> callback_tap;

    // A replay's press or release, at the song clock (before the input offset) the attempt's
    // judge saw it at: the judge takes it at that clock in the frame that delivers it, however
    // long the frame, as the attempt's frame saw it (the replay presser calls this as it presses
    // the lane's button). What a frame cannot present so is logged.
    void PresentPress(int lane, bool down, float songClock);
    // The song-clock length of one frame of the attempt a replay plays back (0: none under way):
    // a release counts as held up to one such frame before it.
    float presentedFrameMs = 0;
    // Presses of a replay that a frame could not present at their own clock, this song.
    int unpresentedPresses() const { return unpresented_; }

    // The timing choices beyond the rules (play/TimingOptions.h). Read from the settings at each
    // song start unless `timingFromSettings` is false (tests and tools that set them by hand).
    TimingOptions timing;
    bool timingFromSettings = true;

    // Starts a song: `voice` goes to source 0 and `music` to source 1 (the play screen passes
    // the instrumental as `voice`). A chart outside the format is refused before anything of
    // the current song changes: false, and `lastError()` names the chart and the problem.
    bool LoadAndPlaySong(const engine::TextAsset& jsonFile,
                         std::shared_ptr<engine::AudioClip> music,
                         std::shared_ptr<engine::AudioClip> voice);
    const std::string& lastError() const { return lastError_; }

    // The clock the notes are drawn by: the song clock, ahead by the visual offset.
    float SongPos() const override { return SongTime + timing.visualOffset; }
    void setStartGame();
    void PauseGame();
    void ResumeGame();
    void Pause();
    void Resume();
    void Died();
    void UpdatePress();
    // The speed of play from the next song start on (a practice run; 1 by the rules): the clock,
    // the pre-roll and every rate-following delay run at it while playing, and the audio sources
    // play time-stretched to it, the pitch kept.
    void SetPlayRate(float rate) { playRate_ = rate > 0 ? rate : 1.0f; }
    float playRate() const { return playRate_; }

    // State, read by the play screen, tools and tests.
    const std::vector<MusicNote>& musicNotes_musthit() const { return musicNotes_musthit_; }
    const std::vector<MusicNote>& musicNotes_2() const { return musicNotes_2_; }
    const std::vector<engine::Ref<NoteViewer>>& listNoteViewers() const { return listNoteViewers_; }
    // The views as the judge visits them within a frame: oldest spawn first.
    const std::vector<engine::Ref<NoteViewer>>& judgeOrder() const { return judgeOrder_; }
    float bmp() const { return bmp_; }
    float speedMove() const { return speedMove_; }
    int current_musthit() const { return current_musthit_; }
    int current_2() const { return current_2_; }
    bool startGame() const { return startGame_; }
    const std::shared_ptr<RateTime>& rateTime() const { return rateTime_; }
    float delay() const { return delay_; }
    // The play loop runs: the music has started and the song has not ended.
    bool judging() const { return judging_; }
    // The continuous resynchronisation (TimingOptions::clockResync): the measured drift of the
    // clock from the instrumental in ms (positive: the clock is ahead), and the speed factor the
    // clock runs at to take it back (1 when it is not correcting).
    float clockDrift() const { return clockDrift_; }
    float clockTrim() const { return clockTrim_; }
    // The song clock (before the input offset) the judge gives a press down on `lane` in this
    // frame: the frame's clock, or with judgeAtPressTime the moment the press was stamped.
    float PressSongTime(int lane) const {
        return PressClock(lane, SongTime - timing.inputOffset) + timing.inputOffset;
    }

  protected:
    void Awake() override;
    void Update() override;

  private:
    engine::AudioSource* Source(size_t i) const {
        return i < audioSources.size() ? audioSources[i].get() : nullptr;
    }
    void StopEverything();
    void find(float time);
    void find2(float time);
    NoteViewer* genNote(int i, const MusicNote& note, bool mustHit);
    engine::Routine LateTickEnum();
    engine::Routine BeatEnum();

    // The judge.
    void InputPass();
    // Lane i's engaging and held notes judged at clock T; `justPressed`: pressed down at T.
    void JudgeLane(int i, float T, bool justPressed);
    void TimeoutPass();
    void singEvent(const MusicNote& note);
    void pressCorrectEvent(const MusicNote& note, float T);
    // The song clock the judge compares lane i's press of this frame with: `frameClock`, or
    // with judgeAtPressTime the clock at the moment the press was stamped.
    float PressClock(int lane, float frameClock) const;
    void Resynchronise(const engine::AudioSource& s0);
    void lossEvent(const MusicNote& note, int score);
    void SpawnHitEffects(int i);
    engine::Routine autoHide(int i, engine::Ref<NoteViewer> noteViewer);

    std::vector<MusicNote> musicNotes_musthit_;
    std::vector<MusicNote> musicNotes_2_;
    float bmp_ = 120;
    float speedMove_ = 2;
    int current_musthit_ = -1;
    int current_2_ = -1;
    int oldHit_ = -1;
    int oldHit2_ = -1;
    std::unordered_map<NoteViewer*, NoteViewer*> checkExits_;
    std::vector<engine::Ref<NoteViewer>> listNoteViewers_;
    // The views in the order the judge visits them: by their latest spawn, so the notes of one
    // song are judged in the order the chart spawns them, whatever the pool reused for them.
    std::vector<engine::Ref<NoteViewer>> judgeOrder_;
    std::shared_ptr<RateTime> rateTime_ = std::make_shared<RateTime>();
    std::array<engine::RoutineHandle, 4> routinesGrow_;
    // A replay's events of this frame per lane, in the order delivered.
    struct Presented {
        float clock;
        bool down;
    };
    static constexpr size_t kPresentedPerFrame = 8;
    std::array<std::array<Presented, kPresentedPerFrame>, 4> presented_{};
    std::array<size_t, 4> presentedCount_{};
    std::array<bool, 4> laneHeld_{};      // pressed when the last judging frame ended
    std::array<float, 4> laneJudged_{};   // the clock lane i was last judged at
    int unpresented_ = 0;
    bool longFramesTold_ = false;
    float lastFrameClock_ = 0;
    float delay_ = 0;
    float clockDrift_ = 0;
    float clockTrim_ = 1;
    float playRate_ = 1;
    bool startGame_ = false;
    bool judging_ = false;
    std::string lastError_;
};

}  // namespace play
