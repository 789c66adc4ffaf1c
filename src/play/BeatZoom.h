// Makes a scene object pulse in size with the half-beat ticks: back to its base scale on the
// beat, grown by zoomOut between beats.
#pragma once

#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/scene.h"

namespace play {

class BeatZoom : public engine::Component {
  public:
    float zoomOut = 0.1f;

    template <class V>
    void fields(V& v) {
        v("zoomOut", zoomOut);
    }

    void Beat(bool inOut);
    void Zoom(float zoom);
    engine::Vector3 baseScale() const { return tempScale; }

  protected:
    void Start() override;

  private:
    engine::Routine CamZoom(float zoom);

    engine::Vector3 tempScale{1, 1, 1};
    engine::RoutineHandle oldZoom;
};

}  // namespace play
