// The chart player: song start, the song clock, the pre-roll, spawning, ticks, pause and death.
#include "play/NoteReader.h"

#include "play/ArrowInput.h"
#include "play/BeatZoom.h"
#include "play/Chart.h"
#include "play/NoteViewer.h"
#include "play/PoolObjects.h"
#include "presentation/MoveObject.h"

#include "platform/log.h"
#include "platform/settings.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace play {

// Plays a chart in time with its music. LoadAndPlaySong reads and stores the chart, then starts
// two routines: LateTickEnum runs the pre-roll, starts the audio, then spawns and judges once per
// frame, while BeatEnum sends half-beat ticks. Update advances SongTime between frames, and the
// judge and the note motion read that clock. Note views come from a pool and stay in
// listNoteViewers_ across songs, so stopping a song must also quiet the views it left behind.
GAME_REGISTER_COMPONENT(NoteReader);

engine::LatestInstance<NoteReader> NoteReader::use;
float NoteReader::SongTime = 0;

void NoteReader::Awake() {
    use.Register(this);
    SongClock::use.Register(this);
}

void NoteReader::Update() {
    if (!startGame_)
        return;
    engine::AudioSource* s0 = Source(0);
    // The clock must run as fast as the audio is heard: at pitch 0.5 and rate 1, a 16 ms frame
    // adds 8 ms. Without a source 0 the pitch counts as 1.
    float pitch = s0 ? s0->pitch() : 1.0f;
    if (clockTrim_ == 1.0f)
        SongTime += engine::Time::deltaTime() * pitch * rateTime_->rate * 1000;
    else
        SongTime += engine::Time::deltaTime() * pitch * rateTime_->rate * 1000 * clockTrim_;
}

TimingOptions TimingOptions::FromSettings() {
    namespace s = engine::settings;
    TimingOptions t;
    t.inputOffset = static_cast<float>(s::inputOffset.Get());
    t.visualOffset = static_cast<float>(s::visualOffset.Get());
    t.judgeAtPressTime = s::judgeAtPressTime.Get();
    t.clockResync = s::clockResync.Get();
    t.scrollSpeed = static_cast<float>(s::scrollSpeed.Get());
    return t;
}

void NoteReader::Resynchronise(const engine::AudioSource& s0) {
    // Smoothed over about a third of a second: a real device reports its position in steps of
    // one mixing buffer, and the correction must follow the trend, not the steps.
    constexpr float kSmoothing = 0.05f;
    // Positive when the clock is ahead: SongTime 10030 with the source at 10.0 s and no delay
    // gives 30.
    const float measured = SongTime - (static_cast<float>(s0.time()) * 1000 - delay_);
    clockDrift_ += (measured - clockDrift_) * kSmoothing;
    const float size = std::fabs(clockDrift_);
    // Two thresholds keep the correction from flickering: it starts above the engage limit and,
    // once running, goes on until the drift falls below the release limit.
    if (clockTrim_ == 1.0f && size <= kResyncEngageMs)
        return;
    if (size < kResyncReleaseMs) {
        clockTrim_ = 1.0f;
        return;
    }
    // A clock that is ahead gets a factor below 1 and is slowed instead of set back, so notes do
    // not jump. The clamp bounds the change of speed however large the drift is.
    clockTrim_ = 1.0f - std::clamp(clockDrift_ / kResyncHorizonMs, -kResyncMaxTrim, kResyncMaxTrim);
}

void NoteReader::setStartGame() {
    // speedMove_ is in seconds and the clock in ms: a travel time of 2 s with no delay starts the
    // clock at -2000.
    SongTime = -speedMove_ * 1000 - delay_;
    startGame_ = true;
}

void NoteReader::StopEverything() {
    StopAllRoutines();
    judging_ = false;
    presentedCount_ = {};
    laneHeld_ = {};
    laneJudged_ = {};
    unpresented_ = 0;
    longFramesTold_ = false;
    lastFrameClock_ = 0;
    for (auto& ref : listNoteViewers_) {
        NoteViewer* v = ref.get();
        if (!v)
            continue;
        v->StopAllRoutines();
        // A view of the previous song that is still out would otherwise be judged against the
        // new song's clock (a spurious miss or hit) until its hand-back; take it off the field.
        v->maxMove = v->mustHit ? NoteViewer::freeMaxMove : NoteViewer::engagedMaxMove;
        v->gameObject()->SetActive(false);
    }
    if (presentation::MoveObject* move = presentation::MoveObject::use.get())
        move->StopAllRoutines();
}

bool NoteReader::LoadAndPlaySong(const engine::TextAsset& jsonFile,
                                 std::shared_ptr<engine::AudioClip> music,
                                 std::shared_ptr<engine::AudioClip> voice) {
    // Read first: a refused chart leaves the current song as it was.
    ChartResult chart =
        ReadChart(jsonFile.text(), jsonFile.name().empty() ? "chart" : jsonFile.name());
    if (!chart.ok) {
        lastError_ = chart.error;
        engine::Log::Error("{}", chart.error);
        return false;
    }
    lastError_.clear();
    if (timingFromSettings)
        timing = TimingOptions::FromSettings();
    clockDrift_ = 0;
    clockTrim_ = 1;

    if (engine::AudioSource* s0 = Source(0)) {
        s0->Stop();
        s0->SetClip(std::move(voice));
    }
    if (engine::AudioSource* s1 = Source(1)) {
        s1->Stop();
        s1->SetClip(std::move(music));
    }
    // Time-stretched to the rate of play; at 1 the sources play their clips untouched.
    for (auto& s : audioSources) {
        if (s && s->tempo() != playRate_)
            s->SetTempo(playRate_);
    }
    StopEverything();

    current_musthit_ = current_2_ = oldHit_ = oldHit2_ = -1;
    musicNotes_musthit_ = std::move(chart.data.musicNotes_musthit);
    musicNotes_2_ = std::move(chart.data.musicNotes_2);
    bmp_ = chart.data.bmp;
    float spawnY = templateNotes[0] ? templateNotes[0]->transform()->position().y : 0.0f;
    float targetY = targetRender[0] ? targetRender[0]->transform()->position().y : 0.0f;
    speedMove_ = NoteTravelTime(spawnY, targetY, chart.data.speed);
    if (timing.scrollSpeed > 0 && timing.scrollSpeed != 1)
        speedMove_ /= timing.scrollSpeed;

    UpdatePress();
    StartRoutine(LateTickEnum());
    StartRoutine(BeatEnum());
    return true;
}

engine::Routine NoteReader::LateTickEnum() {
    float t = 0;
    bool check = false;
    rateTime_->rate = playRate_;
    setStartGame();
    // Notes drawn ahead of the clock (a visual offset) are spawned that much earlier too, so
    // none appears already part-way down; judging never needs them earlier than the rules.
    const float lead = std::max(0.0f, timing.visualOffset);
    // Pre-roll: the first notes are under way before the music starts.
    while (t < speedMove_) {
        // t * 1000 is the clock plus one travel time. With a travel time of 2 s and no delay or
        // lead, a note at 500 spawns at t = 0.5, when SongTime is -1500, and has 2 s to arrive.
        find(t * 1000 + lead);
        find2(t * 1000 + lead);
        co_await engine::NextFrame();
        // Following the rate makes PauseGame, which sets it to 0, hold the pre-roll too.
        t += engine::Time::deltaTime() * rateTime_->rate;
    }
    for (auto& s : audioSources) {
        if (s)
            s->Play();
    }
    engine::AudioSource* s0 = Source(0);
    judging_ = true;
    // The song counts as over one second before the clip ends: a 90 s clip stops at 89 s. A
    // missing source, or a clip of one second or less, goes straight to the finish.
    while (s0 && s0->time() + 1 < s0->clipLength()) {
        if (!check && s0->time() >= 0) {
            // Done once, on the first pass after Play: it replaces the frame times summed over the
            // pre-roll with the source's real position.
            SongTime = static_cast<float>(s0->time()) * 1000 - delay_;
            check = true;
        } else if (check && timing.clockResync) {
            Resynchronise(*s0);
        }
        find(SongTime + speedMove_ * 1000 + lead);
        find2(SongTime + speedMove_ * 1000 + lead);
        // Presses go before timeouts, so a hold step scored in this frame is already in checkIndex
        // when TimeoutPass looks for missed ones.
        InputPass();
        TimeoutPass();
        UpdatePress();
        co_await engine::NextFrame();
    }
    judging_ = false;
    clockTrim_ = 1;
    if (s0)
        s0->Pause();
    if (callback_finished)
        callback_finished();
}

engine::Routine NoteReader::BeatEnum() {
    const float beatTime = 30 / bmp_;
    int64_t count = 0;
    engine::AudioSource* s0 = Source(0);
    while (s0 && s0->time() < s0->clipLength()) {
        // Float division on purpose: at 150 bpm, 1.0 s of audio is tick 5, not 4.
        int64_t n = static_cast<int64_t>(static_cast<float>(s0->time()) / beatTime);
        // A slow frame that skips several ticks sends just one, with the parity of the latest.
        // Tick 0 is not sent, as count starts there; even ticks fall on whole beats.
        if (count < n) {
            count = n;
            if (callback_beat)
                callback_beat(static_cast<int>(n % 2));
            for (auto& zoom : beatZooms) {
                if (BeatZoom* z = zoom.get())
                    z->Beat(n % 2 == 0);
            }
        }
        co_await engine::NextFrame();
    }
}

// Handles one note per call, the one after current_musthit_. oldHit_ stops it from spawning again
// while the index waits for its end: a note at 1000 lasting 400 spawns once time reaches 1000, and
// the index moves on at 1400. Only the next call looks at the following note.
void NoteReader::find(float time) {
    int n = current_musthit_ + 1;
    if (n < 0 || n >= static_cast<int>(musicNotes_musthit_.size()))
        return;
    const MusicNote& note = musicNotes_musthit_[static_cast<size_t>(n)];
    if (time < note.start)
        return;
    if (oldHit_ != n)
        genNote(note.key, note, true);
    oldHit_ = n;
    if (time >= note.start + note.length)
        current_musthit_ = n;
}

// The same walk over the opponent's notes, with its own two indices so neither side holds up the
// other.
void NoteReader::find2(float time) {
    int n = current_2_ + 1;
    if (n < 0 || n >= static_cast<int>(musicNotes_2_.size()))
        return;
    const MusicNote& note = musicNotes_2_[static_cast<size_t>(n)];
    if (time < note.start)
        return;
    if (oldHit2_ != n)
        genNote(note.key, note, false);
    oldHit2_ = n;
    if (time >= note.start + note.length)
        current_2_ = n;
}

NoteViewer* NoteReader::genNote(int i, const MusicNote& note, bool mustHit) {
    PoolObjects* pool = PoolObjects::use.get();
    if (!pool)
        return nullptr;
    engine::GameObject* tail = pool->Instance(templateTail.get());
    if (tail)
        tail->SetActive(true);
    // A key is already a lane 0-3: the chart reader reduced it and refused other directions.
    const size_t k = static_cast<size_t>(i);
    engine::GameObject* templ = templateNotes[k].get();
    engine::GameObject* obj = pool->Instance(templ);
    NoteViewer* v = obj ? obj->GetComponent<NoteViewer>() : nullptr;
    if (!v)
        return nullptr;
    v->mustHit = mustHit;
    v->checkIndex = -1;
    // find first: emplace would build (and drop) a node for every reused view.
    if (checkExits_.find(v) == checkExits_.end()) {
        checkExits_.emplace(v, v);
        listNoteViewers_.emplace_back(v);
        judgeOrder_.reserve(listNoteViewers_.capacity());
    }
    // A reused view is judged as the note it now shows: after every note spawned before it.
    auto at = std::find_if(judgeOrder_.begin(), judgeOrder_.end(),
                           [v](const engine::Ref<NoteViewer>& r) { return r.get() == v; });
    if (at != judgeOrder_.end())
        std::rotate(at, at + 1, judgeOrder_.end());
    else
        judgeOrder_.emplace_back(v);
    v->musicNote = note;
    v->maxMove = mustHit ? NoteViewer::freeMaxMove : NoteViewer::engagedMaxMove;
    if (tail) {
        tail->transform()->SetPosition(obj->transform()->position());
        v->endTail.Reset(tail->transform());
    } else {
        v->endTail.Reset();
    }
    v->color = mustHit ? colors[k] : colors[4];
    v->noteLength = note.length;
    obj->SetActive(true);
    v->BeginMove(*this, speedMove_);
    const float back = note.length / 1000 + (speedMove_ + 0.5f);
    pool->DestroyObject(obj, back, templ, rateTime_);
    if (tail)
        pool->DestroyObject(tail, back, templateTail.get(), rateTime_);
    if (v->noteLength > 2) {
        engine::GameObject* spawn = templateNotes[static_cast<size_t>(note.key)].get();
        engine::Vector3 pos = spawn ? spawn->transform()->position() : obj->transform()->position();
        v->BeginMoveTail(*this, pos, speedMove_, v->noteLength / 1000);
    }
    return v;
}

void NoteReader::UpdatePress() {
    ArrowInput* input = ArrowInput::use.get();
    for (size_t i = 0; i < targetRender.size(); ++i) {
        engine::SpriteRenderer* r = targetRender[i].get();
        if (!r)
            continue;
        bool pressed = input && input->Press(static_cast<int>(i));
        r->sprite = (pressed ? pressSprites[i] : normalSprites[i]).shared();
    }
}

void NoteReader::PauseGame() {
    // Update multiplies by this rate, so 0 stops the song clock while the engine's time scale
    // stays as it is.
    rateTime_->rate = 0;
    for (auto& s : audioSources) {
        if (s)
            s->Pause();
    }
}

void NoteReader::ResumeGame() {
    rateTime_->rate = playRate_;
    // During the pre-roll the sources stay silent here, because LateTickEnum starts them when it
    // ends.
    if (SongTime >= -delay_) {
        for (auto& s : audioSources) {
            if (s)
                s->Play();
        }
    }
}

void NoteReader::Pause() {
    // Works through the engine's time scale and leaves rateTime_ alone, unlike PauseGame.
    engine::Time::SetTimeScale(0);
    for (auto& s : audioSources) {
        if (s)
            s->Pause();
    }
}

void NoteReader::Resume() {
    engine::Time::SetTimeScale(1);
    for (auto& s : audioSources) {
        if (s)
            s->Play();
    }
}

void NoteReader::Died() {
    for (auto& ref : listNoteViewers_) {
        if (NoteViewer* v = ref.get()) {
            v->StopAllRoutines();
            v->gameObject()->SetActive(false);
        }
    }
    for (auto& s : audioSources) {
        if (s)
            s->Pause();
    }
    StopAllRoutines();
    judging_ = false;
    clockTrim_ = 1;
    presentedCount_ = {};
}

}  // namespace play
