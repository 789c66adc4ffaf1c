// What the motion routines read of a note view: where its motion ends and when it is hit. The
// note view implements it, so presentation needs nothing of play's note records.
#pragma once

#include "platform/scene.h"

namespace presentation {

class MovingNote : public engine::Component {
  public:
    // The progress at which the note's motion ends; read at every step, so a change made while
    // a routine runs takes effect at its next step.
    virtual float MaxMove() const = 0;
    // The note's hit time on the song clock, ms.
    virtual float HitTime() const = 0;
};

}  // namespace presentation
