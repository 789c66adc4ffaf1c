// The judge inside the chart player's routine: engages and scores presses and held steps (a
// replay's at the clocks they were recorded at), drives the opponent's singing and counts misses,
// all against the song clock.
#include "play/ArrowInput.h"
#include "play/Grades.h"
#include "play/JudgeWindows.h"
#include "play/NoteReader.h"
#include "play/NoteViewer.h"
#include "play/PoolObjects.h"

#include "platform/log.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>

namespace play {
namespace {
using JudgeWindows::delta;
using JudgeWindows::deltaBefor;
using JudgeWindows::step;

int StepAt(float T, float start) {
    return std::max(0, static_cast<int>((T - start) / step));
}
}  // namespace

void NoteReader::InputPass() {
    ArrowInput* input = ArrowInput::use.get();
    if (!input)
        return;
    // The player's presses arrive inputOffset late: they are compared with the clock that much
    // earlier (exactly the clock at the default of 0).
    const float frameClock = SongTime - timing.inputOffset;
    if (presentedFrameMs > 0 && !longFramesTold_ &&
        SongTime - lastFrameClock_ > 1.5f * presentedFrameMs && lastFrameClock_ != 0) {
        // Presses keep their clocks; held steps and misses are judged by these frames.
        longFramesTold_ = true;
        engine::Log::Warning(
            "Replay: frames of {:.1f} ms of song time here against the attempt's {:.1f} ms; "
            "its held steps and misses are judged by these frames and may come out otherwise",
            SongTime - lastFrameClock_, presentedFrameMs);
    }
    lastFrameClock_ = SongTime;
    for (int i = 0; i < 4; ++i) {
        const size_t lane = static_cast<size_t>(i);
        const size_t count = presentedCount_[lane];
        if (count > 0) {
            // A replay's events, each group of one clock as the attempt's frame at that clock
            // saw it: pressed down in it, and held or not at its end.
            bool held = laneHeld_[lane];
            size_t g = 0;
            while (g < count) {
                const float clock = presented_[lane][g].clock;
                bool down = false;
                bool pressedAtEnd = held;
                for (; g < count && presented_[lane][g].clock == clock; ++g) {
                    down = down || presented_[lane][g].down;
                    pressedAtEnd = presented_[lane][g].down;
                }
                // Held up to the attempt's frame before this one.
                const float heldUntil = clock - presentedFrameMs - timing.inputOffset;
                if (held && heldUntil > laneJudged_[lane])
                    JudgeLane(i, heldUntil, false);
                if (down && (pressedAtEnd || timing.judgeAtPressTime))
                    JudgeLane(i, clock - timing.inputOffset, true);
                held = pressedAtEnd;
            }
            presentedCount_[lane] = 0;
            // Still held: the frames of the attempt between its last event and this clock held
            // it too (none when this frame is no longer than the attempt's).
            if (input->Press(i) && frameClock > laneJudged_[lane] &&
                frameClock - laneJudged_[lane] >= presentedFrameMs)
                JudgeLane(i, frameClock, false);
        } else {
            const bool justPressed = input->JustPressDown(i);
            // Judged at its own time, a press was held then even when it was lifted again
            // before this frame (a tap quicker than a frame).
            if (input->Press(i) || (justPressed && timing.judgeAtPressTime))
                JudgeLane(i, justPressed ? PressClock(i, frameClock) : frameClock, justPressed);
        }
        laneHeld_[lane] = input->Press(i);
    }
}

void NoteReader::JudgeLane(int i, float T, bool justPressed) {
    const size_t lane = static_cast<size_t>(i);
    laneJudged_[lane] = T;
    // In the order the notes were spawned, which is the chart's: one press that engages two
    // notes of a lane scores them as the chart orders them, whatever views the pool lent them
    // (the pool's history follows the travel time, and so the field's size).
    for (size_t n = 0; n < judgeOrder_.size(); ++n) {
        NoteViewer* v = judgeOrder_[n].get();
        if (!v)
            continue;
        const float start = v->musicNote.start;
        if (v->musicNote.key != i || !v->mustHit)
            continue;
        if (justPressed && start - deltaBefor <= T && T <= start + delta &&
            v->gameObject()->activeInHierarchy())
            v->maxMove = NoteViewer::engagedMaxMove;
        if (v->engaged() && start - deltaBefor <= T && T <= start + v->musicNote.length + delta) {
            singEvent(v->musicNote);
            const int h = StepAt(T, start);
            if (v->checkIndex < h) {
                const bool tap = justPressed && v->checkIndex == -1;
                v->checkIndex = h;
                pressCorrectEvent(v->musicNote, T);
                if (tap && callback_tap)
                    callback_tap(v->musicNote, T - start);
                SpawnHitEffects(i);
            }
            if (engine::SpriteRenderer* grow = growTargetRender[lane].get()) {
                grow->sprite = correctSprites[lane].shared();
                grow->gameObject()->SetActive(true);
            }
            if (routinesGrow_[lane]) {
                StopRoutine(routinesGrow_[lane]);
                routinesGrow_[lane] = {};
            }
            v->maxMove = NoteViewer::engagedMaxMove;
            routinesGrow_[lane] = StartRoutine(autoHide(i, engine::Ref<NoteViewer>(v)));
        }
    }
}

void NoteReader::PresentPress(int lane, bool down, float songClock) {
    if (lane < 0 || lane > 3)
        return;
    const size_t l = static_cast<size_t>(lane);
    if (presentedCount_[l] == kPresentedPerFrame) {
        ++unpresented_;
        engine::Log::Warning(
            "Replay: lane {} changes more than {} times within one frame; its {} at {} ms is "
            "judged by the frame's clock instead",
            lane, kPresentedPerFrame, down ? "press" : "release", songClock);
        return;
    }
    presented_[l][presentedCount_[l]++] = {songClock, down};
}

void NoteReader::TimeoutPass() {
    // The opponent sings by the song clock; the player's notes are missed by the clock the
    // judge compares presses with.
    const float songClock = SongTime;
    const float T = SongTime - timing.inputOffset;
    for (size_t n = 0; n < listNoteViewers_.size(); ++n) {
        NoteViewer* v = listNoteViewers_[n].get();
        if (!v)
            continue;
        const float start = v->musicNote.start;
        const float end = start + v->musicNote.length;
        const bool active = v->gameObject()->activeInHierarchy();
        if (active && start < songClock && songClock < end + delta && !v->musicNote.mustHit)
            singEvent(v->musicNote);
        if (T > start + delta && active && v->mustHit) {
            const int c = StepAt(T, start);
            if (v->checkIndex == -1 || (v->checkIndex < c && T <= end + delta)) {
                v->checkIndex = c;
                lossEvent(v->musicNote, 1);
            }
        }
    }
}

void NoteReader::singEvent(const MusicNote& note) {
    if (engine::AudioSource* vocals = Source(1))
        vocals->SetVolume(1);
    if (callback_hit)
        callback_hit(note);
}

void NoteReader::pressCorrectEvent(const MusicNote& note, float T) {
    const PressState grade = GradeAt(T, note.start, note.start + note.length);
    if (callback_correct)
        callback_correct(note, grade);
}

void NoteReader::lossEvent(const MusicNote&, int) {
    if (engine::AudioSource* vocals = Source(1))
        vocals->SetVolume(0);
    if (missAudiSource && !missAudiSource->isPlaying())
        missAudiSource->Play();
    // The play screen counts every miss alike: it gets an empty note and a score of 1.
    if (callback_loss)
        callback_loss(MusicNote(), 1);
}

float NoteReader::PressClock(int lane, float frameClock) const {
    if (!timing.judgeAtPressTime)
        return frameClock;
    ArrowInput* input = ArrowInput::use.get();
    const double at = input ? input->PressRealtime(lane) : std::nan("");
    if (!std::isfinite(at))
        return frameClock;
    // The press came between the last frame and this one: the clock ran on by the part of this
    // frame's step that followed it. A stamp from before the last frame counts as its start.
    const double lagReal = std::max(0.0, engine::Time::realtimeAsDouble() - at);
    const double step = engine::Time::deltaTime();
    const double lag = std::min(lagReal * engine::Time::timeScale(), step);
    engine::AudioSource* s0 = Source(0);
    const double pitch = s0 ? s0->pitch() : 1.0;
    return frameClock - static_cast<float>(lag * pitch * rateTime_->rate * 1000 *
                                           static_cast<double>(clockTrim_));
}

void NoteReader::SpawnHitEffects(int i) {
    PoolObjects* pool = PoolObjects::use.get();
    engine::SpriteRenderer* targetView = targetRender[static_cast<size_t>(i)].get();
    if (!pool || !targetView)
        return;
    for (auto& ref : particleTemplate) {
        engine::GameObject* p = ref.get();
        engine::GameObject* obj = p ? pool->Instance(p) : nullptr;
        if (!obj)
            continue;
        obj->transform()->SetPosition(targetView->transform()->position());
        pool->DestroyObject(obj, 1.5f, p);
        obj->SetActive(true);
    }
}

engine::Routine NoteReader::autoHide(int i, engine::Ref<NoteViewer> noteViewer) {
    co_await engine::WaitSeconds(0.1f);
    const size_t lane = static_cast<size_t>(i);
    engine::SpriteRenderer* grow = growTargetRender[lane].get();
    if (grow)
        grow->sprite = nullptr;
    if (NoteViewer* v = noteViewer.get())
        v->maxMove = NoteViewer::freeMaxMove;
    if (grow)
        grow->gameObject()->SetActive(false);
}

}  // namespace play
