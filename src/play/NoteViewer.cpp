// The note head's and the end tail's journeys.
#include "play/NoteViewer.h"

#include "presentation/MoveObject.h"

namespace play {

using engine::Vector3;
using presentation::MoveObject;

// Moves one note's head, trail and end tail from the spawn point to the target. The chart player
// fills in the note's fields, then calls BeginMove and, for a hold, BeginMoveTail. Both journeys
// run as routines on the player, while the motions they wait for run on the view itself. Views are
// reused, so useSerial_ numbers the uses, and a journey that wakes up under a newer number ends
// without touching the note.
GAME_REGISTER_COMPONENT(NoteViewer);

int NoteViewer::topLod = 0;

int NoteViewer::TopLayer() {
    // Sorting orders are 16-bit on the renderer; after 32768 notes start over at -1 instead of
    // leaving the range (only notes far apart in time ever compare across the wrap).
    if (topLod <= -32768)
        topLod = 0;
    // Counts down from -1. -32768 is still handed out, and the call after it returns -1 again.
    return --topLod;
}

void NoteViewer::Awake() {
    image.Reset(gameObject()->GetComponent<engine::SpriteRenderer>());
    if (image && !noteSprites.empty())
        image->sprite.AsAsset() = noteSprites[0];
    // Without a trail trailRender stays empty, which is why the code below tests it before drawing
    // a hold.
    if (trail)
        trailRender.Reset(trail->gameObject()->GetComponent<engine::SpriteRenderer>());
    sortingGroup.Reset(gameObject()->GetComponent<engine::SortingGroup>());
}

void NoteViewer::BeginMove(engine::Component& host, float duration) {
    host.StopRoutine(moveRoutine_);
    // The tail is stopped here as well, since the new note may be too short for BeginMoveTail to
    // be called.
    host.StopRoutine(tailRoutine_);
    moveRoutine_ = {};
    tailRoutine_ = {};
    moveRoutine_ = host.StartRoutine(StartMove(duration));
}

void NoteViewer::BeginMoveTail(engine::Component& host, Vector3 pos, float duration, float delay) {
    // Call after BeginMove, which would otherwise stop this routine and whose StartMove raises the
    // serial that the tail goes by.
    host.StopRoutine(tailRoutine_);
    tailRoutine_ = host.StartRoutine(StartMoveTail(pos, duration, delay));
}

engine::RoutineHandle NoteViewer::RunMotion(engine::Routine motion) {
    if (!motion || !isActiveAndEnabled())
        return {};
    return StartRoutine(std::move(motion));
}

engine::Routine NoteViewer::StartMove(float duration) {
    engine::Ref<NoteViewer> self(this);
    // Stops motions left on this view. This routine survives because BeginMove runs it on the
    // host.
    StopAllRoutines();
    const uint64_t use = ++useSerial_;
    engine::Transform* note = transform();
    if (!target)
        co_return;
    // Signed: negative when the target lies below the spawn point. The trail's size and the run
    // past the target take their direction from it.
    const float len = target->position().y - note->position().y;
    if (sortingGroup)
        sortingGroup->sortingOrder = TopLayer();
    if (trailRender) {
        if (noteLength < 2) {
            trailRender->SetEnabled(false);
        } else {
            trailRender->SetEnabled(true);
            // Hold time times travel speed, scaled by delta: 500 ms over a len of -8 in 2 s is -2,
            // and -2.536 at the default delta. The next lines then shift the trail by +1.268,
            // behind a falling head.
            trailRender->size = {0.3f, noteLength / 1000 * len / duration * delta};
            Vector3 lp = trail->localPosition();
            trail->SetLocalPosition({lp.x, -0.5f * trailRender->size.y, lp.z});
        }
    }
    if (image) {
        if (mustHit) {
            if (noteSprites.empty()) {
                image->sprite = nullptr;
            } else {
                image->sprite.AsAsset() = noteSprites[0];
            }
            if (!noteColors.empty())
                image->color = noteColors[0];
            if (trailRender)
                trailRender->color = color;
        } else {
            // Opponent notes are timed and sung, not drawn.
            image->sprite = nullptr;
            if (noteColors.size() > 1)
                image->color = noteColors[1];
            if (trailRender)
                trailRender->SetEnabled(false);
        }
        image->SetEnabled(true);
    }

    if (MoveObject* move = MoveObject::use.get()) {
        co_await RunMotion(move->Translation4(note, note->position(), target->position(), duration,
                                              MoveObject::MoveType::Time, this));
        // The view may have been destroyed or given another note during the wait, so this is
        // checked before any member is used.
        if (!self || !Current(use))
            co_return;
    }
    if (image)
        image->SetEnabled(false);

    // While a hold is held the head waits on the target and the trail shrinks as the tail
    // comes in.
    while (engaged() && noteLength > 0 && endTail && trailRender &&
           endTail->position().y >= note->position().y) {
        // Measured anew each frame: a tail 2 units above the head gives -2.536, and one level with
        // it gives 0.
        trailRender->size = {0.3f, (note->position().y - endTail->position().y) * 1.268f};
        co_await engine::EndOfFrame();
        if (!self || !Current(use) || !trail)
            co_return;
        Vector3 lp = trail->localPosition();
        trail->SetLocalPosition({lp.x, -0.5f * trailRender->size.y, lp.z});
    }

    // A missed or released note runs on past the target with its trail.
    if (maxMove == freeMaxMove && endTail && endTail->position().y >= note->position().y) {
        if (MoveObject* move = MoveObject::use.get()) {
            Vector3 from = note->position();
            // One more travel distance in one travel time keeps the speed of the approach. Nothing
            // is touched after this wait, so no check follows.
            co_await RunMotion(move->Translation3(note, from, from + Vector3{0, len, 0}, duration,
                                                  MoveObject::MoveType::Time, this));
        }
    }
}

engine::Routine NoteViewer::StartMoveTail(Vector3 pos, float duration, float delay) {
    engine::Ref<NoteViewer> self(this);
    // Read without raising it: head and tail belong to the same use.
    const uint64_t use = useSerial_;
    co_await engine::WaitSeconds(delay);
    if (!self || !Current(use) || !endTail)
        co_return;
    endTail->SetPosition(pos);
    if (noteLength < 2 || !target)
        co_return;
    if (MoveObject* move = MoveObject::use.get()) {
        engine::Transform* tail = endTail.get();
        // With the head's duration the tail stays one hold behind: for 800 ms and 2 s of travel it
        // arrives 2.8 s after the spawn.
        co_await RunMotion(move->Translation3(tail, tail->position(), target->position(), duration,
                                              MoveObject::MoveType::Time, this));
    }
}

}  // namespace play
