// Autoplay and scripted lane presses.
#include "play/LanePlayers.h"

#include "play/InputButton.h"
#include "play/NoteReader.h"
#include "play/SceneProcess.h"

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/time.h"

#include <cmath>
#include <limits>

namespace play {

namespace {

// The judge's windows as a player pressing by the clock needs them: a step of a held note every
// kStepMs from its start, judgeable up to kLateMs past its end.
constexpr float kStepMs = 300;
constexpr float kLateMs = 300;

}  // namespace

std::array<engine::Ref<engine::GameObject>, 4> FindLaneButtons(const engine::Engine& engine) {
    std::array<engine::Ref<engine::GameObject>, 4> lanes;
    for (InputButton* b : engine.FindObjectsOfType<InputButton>(true)) {
        for (const engine::MethodCall& call : b->onDown) {
            if (call.method == "TouchDown" && call.intArgument >= 0 && call.intArgument < 4 &&
                !lanes[static_cast<size_t>(call.intArgument)])
                lanes[static_cast<size_t>(call.intArgument)].Reset(b->gameObject());
        }
    }
    return lanes;
}

// --- LanePresser --------------------------------------------------------------------------------

LanePresser::~LanePresser() = default;

void LanePresser::Awake() {
    engine::Engine& e = gameObject()->engine();
    engine::Ref<LanePresser> self(this);
    hook_ = e.AddFrameHook(engine::FramePhase::FrameStart, [self, &e] {
        LanePresser* p = self.get();
        if (!p || !p->isActiveAndEnabled())
            return;
        if (SceneProcess::ReplayUnderWay(e) != p->forReplay)
            return;
        bool missing = false;
        for (auto& lane : p->lanes)
            missing = missing || !lane;
        if (missing)
            p->lanes = FindLaneButtons(p->gameObject()->engine());
        // The clock the chart player advances in this frame's update, as it will advance it.
        float judge = NoteReader::SongTime;
        p->clockSpeed_ = 0;
        if (NoteReader* r = NoteReader::use.get(); r && r->startGame()) {
            const auto& sources = r->audioSources;
            const float pitch = !sources.empty() && sources[0] ? sources[0]->pitch() : 1.0f;
            judge += engine::Time::deltaTime() * pitch * r->rateTime()->rate * 1000;
            p->clockSpeed_ =
                engine::Time::timeScale() * pitch * r->rateTime()->rate * 1000 * r->clockTrim();
        }
        p->judgeClock_ = judge;
        p->Step(NoteReader::SongTime, judge);
    });
}

void LanePresser::OnDestroy() {
    gameObject()->engine().RemoveFrameHook(hook_);
    hook_ = 0;
}

void LanePresser::Press(int lane, bool down, float atClock) {
    if (lane < 0 || lane > 3)
        return;
    engine::GameObject* button = lanes[static_cast<size_t>(lane)].get();
    if (!button) {
        engine::Log::Warning("{}: no lane button {} to press", gameObject()->name, lane);
        return;
    }
    held_[static_cast<size_t>(lane)] = down;
    ++(down ? downs_ : ups_);
    engine::PointerEvent e;
    e.pointerId = kFirstPointerId + lane;
    e.phase = down ? engine::PointerPhase::Down : engine::PointerPhase::Up;
    e.target.Reset(button);
    if (!std::isnan(atClock) && clockSpeed_ > 0 && atClock <= judgeClock_)
        e.time = engine::Time::realtimeAsDouble() - (judgeClock_ - atClock) / clockSpeed_;
    gameObject()->engine().input().Queue(e);
    // A replay's press is judged at the clock it was recorded at, whatever this frame's is.
    if (forReplay && !std::isnan(atClock)) {
        if (NoteReader* r = NoteReader::use.get())
            r->PresentPress(lane, down, atClock);
    }
}

namespace {

// True when the chart player judges in this frame: in its play loop, or entering it now.
bool JudgesNow(float judgeClock) {
    NoteReader* r = NoteReader::use.get();
    return r && (r->judging() || (r->startGame() && judgeClock >= -r->delay()));
}

}  // namespace

// --- Autoplay -----------------------------------------------------------------------------------

Autoplay::~Autoplay() = default;

void Autoplay::Step(float lastClock, float judgeClock) {
    NoteReader* r = NoteReader::use.get();
    if (!r)
        return;
    const std::vector<MusicNote>& notes = r->musicNotes_musthit();
    // A new song (a retry loads the chart again and the clock starts over).
    if (notes.data() != notes_ || judgeClock < lastJudge_ - 1) {
        notes_ = notes.data();
        next_ = 0;
        releaseAt_.fill(-std::numeric_limits<float>::infinity());
        for (int lane = 0; lane < 4; ++lane) {
            if (held(lane))
                Press(lane, false);
        }
    }
    lastJudge_ = judgeClock;

    // Released once the frame that judged last has counted the note's last step.
    for (int lane = 0; lane < 4; ++lane) {
        if (held(lane) && lastClock >= releaseAt_[static_cast<size_t>(lane)])
            Press(lane, false);
    }
    if (!JudgesNow(judgeClock))
        return;
    // A perfect player on this device presses as late as its input offset says presses arrive
    // (the judge takes the offset back off), and holds that much longer.
    const float late = r->timing.inputOffset;
    while (next_ < notes.size() && notes[next_].start + late <= judgeClock) {
        const MusicNote& n = notes[next_++];
        const float at = n.start + late;
        if (judgeClock > at + kLateMs)
            continue;  // already past its window (started late): nothing to press for
        const int lane = ((n.key % 4) + 4) % 4;
        // A lane still held for an earlier note is lifted and pressed again in the same frame:
        // the judge sees it held and pressed down anew.
        if (held(lane))
            Press(lane, false);
        Press(lane, true, at);
        float release = at;
        if (n.length > 0)
            release = at + std::floor((n.length + kLateMs) / kStepMs) * kStepMs;
        float& releaseAt = releaseAt_[static_cast<size_t>(lane)];
        releaseAt = std::max(releaseAt, release);
    }
}

// --- ScriptedLanes ------------------------------------------------------------------------------

ScriptedLanes::~ScriptedLanes() = default;

void ScriptedLanes::Step(float /*lastClock*/, float judgeClock) {
    done_.resize(actions.size(), false);
    const int64_t frame = engine::Time::frameCount();
    const bool judges = JudgesNow(judgeClock);
    for (size_t i = 0; i < actions.size(); ++i) {
        if (done_[i])
            continue;
        const Action& a = actions[i];
        if (a.byFrame ? frame < a.frame : !(judges && judgeClock >= a.ms))
            continue;
        done_[i] = true;
        switch (a.kind) {
            case Action::Kind::Down:
            case Action::Kind::Up:
                Press(
                    a.lane, a.kind == Action::Kind::Down,
                    a.byFrame ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(a.ms));
                break;
            case Action::Kind::Pause:
            case Action::Kind::Resume:
                if (SceneProcess* screen = gameObject()->engine().FindObjectOfType<SceneProcess>())
                    a.kind == Action::Kind::Pause ? screen->PauseGame() : screen->ResumeGame();
                break;
        }
    }
}

}  // namespace play
