// The motion routines. Positions are startPos + t × (endPos − startPos) with no clamping, so a
// progress above 1 runs on past endPos along the same line.
#include "presentation/MoveObject.h"

#include "presentation/SongClock.h"

#include "platform/fields.h"
#include "platform/log.h"
#include "platform/time.h"

#include <algorithm>

namespace presentation {

using engine::Quaternion;
using engine::Ref;
using engine::Vector3;
using MoveType = MoveObject::MoveType;

// Moves, stretches and turns objects step by step in routines, each driven by a progress t. Some
// routines add up frame time at a fixed rate; Translation3 and Translation4 compute t afresh from
// the SongClock, so uneven frames cannot make them drift from the song. Objects are held as Ref
// and tested again after a wait, because they may be destroyed while a routine is suspended; the
// routine then simply ends. Routines given a MovingNote run until t reaches its MaxMove rather
// than a fixed limit.
GAME_REGISTER_COMPONENT(MoveObject);

engine::FirstLiveInstance<MoveObject> MoveObject::use;

namespace {

// Gives progress per second. For Time, value is the seconds for the whole path, so 2 gives 0.5.
// For Speed it is distance per second, so a path of 10 at speed 5 also gives 0.5.
float RateOf(MoveType moveType, Vector3 startPos, Vector3 endPos, float value) {
    if (moveType == MoveType::Time)
        return 1 / value;
    return (1 / Vector3::Distance(startPos, endPos)) * value;
}

Vector3 At(Vector3 startPos, Vector3 endPos, float t) {
    return startPos + (endPos - startPos) * t;
}

// The trail's local y becomes minus half its height, so a height of 4 gives -2, while x and z are
// kept. Neither reference is tested here; the caller must have done so.
void SetTrail(Ref<engine::Transform>& trail, Ref<engine::SpriteRenderer>& trailRender,
              float height) {
    trailRender->size = {0.3f, height};
    Vector3 lp = trail->localPosition();
    trail->SetLocalPosition({lp.x, -trailRender->size.y / 2, lp.z});
}

}  // namespace

// A second instance is only logged and stays in the scene, unregistered.
void MoveObject::Awake() {
    if (!use.Register(this))
        engine::Log::Warning("Only one instance of the MoveObject script in a scene is allowed");
}

// The sum is capped before the object is placed, so the motion ends exactly at max whatever the
// frame length: at rate 0.5 and 0.1 s a frame, t goes from 0.98 to 1, not 1.03. The first step is
// taken before the first wait.
engine::Routine MoveObject::Translation(Transform* thisTransform, Vector3 startPos, Vector3 endPos,
                                        float value, MoveType moveType, float max) {
    Ref<Transform> tr(thisTransform);
    float rate = RateOf(moveType, startPos, endPos, value);
    float t = 0;
    for (;;) {
        if (!tr || !(t < max))
            co_return;
        t = std::min(t + engine::Time::deltaTime() * rate, max);
        tr->SetPosition(At(startPos, endPos, t));
        co_await engine::NextFrame();
    }
}

engine::Routine MoveObject::TranslateTo(Transform* thisTransform, Vector3 endPos, float value,
                                        MoveType moveType) {
    if (!thisTransform)
        co_return;
    // The start is read once and later positions are computed from it, so a move made by other
    // code meanwhile is overwritten at the next step.
    Vector3 p = thisTransform->position();
    co_await Translation(thisTransform, p, endPos, value, moveType, 1.0f);
}

engine::Routine MoveObject::Translation(Transform* thisTransform, Vector3 endPos, float value,
                                        MoveType moveType) {
    if (!thisTransform)
        co_return;
    // From (2, 0, 0) an offset of (0, 3, 0) ends at (2, 3, 0). At a given speed, the offset's
    // length decides how long this takes.
    Vector3 p = thisTransform->position();
    co_await Translation(thisTransform, p, p + endPos, value, moveType, 1.0f);
}

// Progress counts back from the hit time, so the object reaches endPos just as the note is due.
// With value 2 and a hit time of 5000 ms, the clock at 3000 gives 0, at 4000 gives 0.5 and at 5000
// gives 1. Earlier than 3000, t is negative and the object lies before startPos on the same line.
engine::Routine MoveObject::Translation4(Transform* thisTransform, Vector3 startPos, Vector3 endPos,
                                         float value, MoveType, MovingNote* notes) {
    Ref<Transform> tr(thisTransform);
    Ref<MovingNote> nv(notes);
    float t = 0;
    for (;;) {
        if (!tr || !nv || !SongClock::use)
            co_return;
        if (!(t < nv->MaxMove()))
            break;
        t = 1 - (nv->HitTime() - SongClock::use->SongPos()) / (value * 1000);
        tr->SetPosition(At(startPos, endPos, t));
        co_await engine::EndOfFrame();
    }
    // The last t may have passed MaxMove, so the object is set exactly there. No wait lies between
    // the loop's checks and this line, so both references are still live.
    tr->SetPosition(At(startPos, endPos, nv->MaxMove()));
    co_await engine::NextFrame();
}

// Progress counts from the clock position at the start, so the note's hit time plays no part: with
// value 2, t is 0.25 after 500 ms of song.
engine::Routine MoveObject::Translation3(Transform* thisTransform, Vector3 startPos, Vector3 endPos,
                                         float value, MoveType, MovingNote* notes) {
    Ref<Transform> tr(thisTransform);
    Ref<MovingNote> nv(notes);
    if (!SongClock::use)
        co_return;
    float t = 0;
    const float StartPos = SongClock::use->SongPos();
    for (;;) {
        if (!tr || !nv || !SongClock::use)
            co_return;
        if (!(t < nv->MaxMove()))
            break;
        t = (SongClock::use->SongPos() - StartPos) / (value * 1000);
        tr->SetPosition(At(startPos, endPos, t));
        co_await engine::EndOfFrame();
    }
    tr->SetPosition(At(startPos, endPos, nv->MaxMove()));
    co_await engine::NextFrame();
}

// The clock must be present, but it does not pace the motion: t grows by frame time at the rate
// from RateOf. The first pass places the object at startPos, and the placement after the loop
// removes any overshoot past MaxMove.
engine::Routine MoveObject::Translation3_(Transform* thisTransform, Vector3 startPos,
                                          Vector3 endPos, float value, MoveType moveType,
                                          MovingNote* notes) {
    Ref<Transform> tr(thisTransform);
    Ref<MovingNote> nv(notes);
    if (!SongClock::use)
        co_return;
    float rate = RateOf(moveType, startPos, endPos, value);
    float t = 0;
    const float StartPos = SongClock::use->SongPos();
    (void)StartPos;  // the clock has not moved since it was taken: the first step stays at 0
    bool first = true;
    for (;;) {
        if (!tr || !nv || !SongClock::use)
            co_return;
        if (!(t < nv->MaxMove()))
            break;
        if (!first)
            t = t + engine::Time::deltaTime() * rate;
        first = false;
        tr->SetPosition(At(startPos, endPos, t));
        co_await engine::EndOfFrame();
    }
    tr->SetPosition(At(startPos, endPos, nv->MaxMove()));
    co_await engine::NextFrame();
}

// Moves neither thisTransform nor arrow; it stretches the trail to span the gap between them, and
// t only decides when to stop. An arrow 3 units above gives a height of 3.804 and, after the next
// wait, a local y of -1.902.
engine::Routine MoveObject::Translation2(Transform* thisTransform, Transform* arrow,
                                         Transform* trail, engine::SpriteRenderer* trailRender,
                                         float value, MovingNote* notes) {
    Ref<Transform> tr(thisTransform), ar(arrow), trl(trail);
    Ref<engine::SpriteRenderer> render(trailRender);
    Ref<MovingNote> nv(notes);
    float rate = 1 / value;
    float t = 0;
    for (;;) {
        if (!tr || !ar || !trl || !render || !nv || !(t < nv->MaxMove()))
            co_return;
        t = std::min(t + engine::Time::deltaTime() * rate, nv->MaxMove());
        render->size = {0.3f, (ar->position().y - tr->position().y) * 1.268f};
        co_await engine::EndOfFrame();
        // The trail may have gone during the wait. Only these two are used before the next pass
        // tests everything again.
        if (!trl || !render)
            co_return;
        Vector3 lp = trl->localPosition();
        trl->SetLocalPosition({lp.x, -render->size.y / 2, lp.z});
        co_await engine::EndOfFrame();
    }
}

// The lower end is computed from t rather than read from a transform, so the trail matches a
// moving object only if both get the same path and pace. For y from 0 to 10 at t = 0.5 and the
// arrow at 9, the height is 4 × 1.269 = 5.076.
engine::Routine MoveObject::TrailResize(Transform* arrow, Transform* trail,
                                        engine::SpriteRenderer* trailRender, Vector3 startPos,
                                        Vector3 endPos, float value, MoveType moveType, float max) {
    Ref<Transform> ar(arrow), trl(trail);
    Ref<engine::SpriteRenderer> render(trailRender);
    float rate = RateOf(moveType, startPos, endPos, value);
    float t = 0;
    for (;;) {
        if (!ar || !trl || !render || !(t < max))
            co_return;
        // The increment is capped, not the sum: the last step may pass max.
        t = t + std::min(engine::Time::deltaTime() * rate, max);
        float y = startPos.y + t * (endPos.y - startPos.y);
        SetTrail(trl, render, (ar->position().y - y) * 1.269f);
        co_await engine::NextFrame();
    }
}

engine::Routine MoveObject::Rotation(Transform* thisTransform, Vector3 degrees, float time) {
    Ref<Transform> tr(thisTransform);
    if (!tr)
        co_return;
    const Quaternion startRotation = tr->rotation();
    // The target is fixed once, relative to the rotation at the start, so the steps below do not
    // add up rounding errors.
    const Quaternion endRotation = startRotation * Quaternion::Euler(degrees);
    float rate = 1 / time;
    float t = 0;
    while (t < 1) {
        if (!tr)
            co_return;
        t = t + engine::Time::deltaTime() * rate;
        // The last step sets endRotation itself, so the turn ends exactly there even when a long
        // frame carries t past 1.
        tr->SetRotation(
            t >= 1 ? endRotation
                   : Quaternion::Slerp(startRotation, endRotation, std::clamp(t, 0.0f, 1.0f)));
        co_await engine::NextFrame();
    }
}

}  // namespace presentation
