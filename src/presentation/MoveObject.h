// Builders of frame-driven motion routines: straight moves paced by time, speed, the song clock
// or a note's hit time, trail stretches and a timed rotation. Each call returns a new routine
// that its caller starts on a component of its own, so stopping that component's routines
// stops the motion.
#pragma once

#include "platform/render.h"

#include "platform/routine.h"
#include "platform/scene.h"

namespace play {
class NoteViewer;
}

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
                          MoveType moveType, play::NoteViewer* notes);
    Routine Translation3(Transform* thisTransform, Vector3 startPos, Vector3 endPos, float value,
                         MoveType moveType, play::NoteViewer* notes);
    Routine Translation4(Transform* thisTransform, Vector3 startPos, Vector3 endPos, float value,
                         MoveType moveType, play::NoteViewer* notes);
    Routine Translation2(Transform* thisTransform, Transform* arrow, Transform* trail,
                         engine::SpriteRenderer* trailRender, float value, play::NoteViewer* notes);
    Routine TrailResize(Transform* arrow, Transform* trail, engine::SpriteRenderer* trailRender,
                        Vector3 startPos, Vector3 endPos, float value, MoveType moveType,
                        float max);
    Routine Rotation(Transform* thisTransform, Vector3 degrees, float time);

  protected:
    void Awake() override;
};

}  // namespace presentation
