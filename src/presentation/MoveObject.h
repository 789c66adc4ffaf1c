// Builders of frame-driven motion routines: straight moves paced by time, speed, the song clock
// or a note's hit time, trail stretches and a timed rotation. Each call returns a new routine
// that its caller starts on a component of its own, so stopping that component's routines
// stops the motion. The song-clock routines read the registered `SongClock` and end without one.
#pragma once

#include "platform/render.h"
#include "presentation/MovingNote.h"

#include "platform/routine.h"
#include "platform/scene.h"

namespace presentation {

class MoveObject : public engine::Component {
  public:
    static engine::FirstLiveInstance<MoveObject> use;

    enum class MoveType : int { Time = 0, Speed = 1 };

    using Transform = engine::Transform;
    using Vector3 = engine::Vector3;
    using Routine = engine::Routine;

    Routine TranslateTo(Transform* thisTransform, Vector3 endPos, float value, MoveType moveType);
    // endPos is an offset from the transform's position at the first step.
    Routine Translation(Transform* thisTransform, Vector3 endPos, float value, MoveType moveType);
    Routine Translation(Transform* thisTransform, Vector3 startPos, Vector3 endPos, float value,
                        MoveType moveType, float max);
    Routine Translation3_(Transform* thisTransform, Vector3 startPos, Vector3 endPos, float value,
                          MoveType moveType, MovingNote* notes);
    Routine Translation3(Transform* thisTransform, Vector3 startPos, Vector3 endPos, float value,
                         MoveType moveType, MovingNote* notes);
    Routine Translation4(Transform* thisTransform, Vector3 startPos, Vector3 endPos, float value,
                         MoveType moveType, MovingNote* notes);
    Routine Translation2(Transform* thisTransform, Transform* arrow, Transform* trail,
                         engine::SpriteRenderer* trailRender, float value, MovingNote* notes);
    Routine TrailResize(Transform* arrow, Transform* trail, engine::SpriteRenderer* trailRender,
                        Vector3 startPos, Vector3 endPos, float value, MoveType moveType,
                        float max);
    Routine Rotation(Transform* thisTransform, Vector3 degrees, float time);

  protected:
    void Awake() override;
};

}  // namespace presentation
