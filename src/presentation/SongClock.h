// The song clock as presentation reads it. The chart player implements it and registers itself,
// so the motion routines follow the music without knowing the chart player.
#pragma once

#include "platform/scene.h"

namespace presentation {

class SongClock : public engine::Component {
  public:
    // Each new clock overwrites the registration; one destroyed with its scene counts as absent.
    static engine::LatestInstance<SongClock> use;

    // Milliseconds: 0 at the start of the instrumental, negative during the pre-roll.
    virtual float SongPos() const = 0;
};

}  // namespace presentation
