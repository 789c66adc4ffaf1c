// The demo's half-beat count: a routine ticks on every half-beat of the demo song and pops the
// listed markers in turn; the headless demo reports the count.
#pragma once

#include "platform/routine.h"
#include "platform/scene.h"

#include <vector>

namespace app {

class DemoPulse : public engine::Component {
  public:
    std::vector<engine::Ref<engine::GameObject>> markers;  // none: the beats are only counted
    float interval = 0.25f;                                // seconds between half-beats
    float popScale = 1.2f;                                 // a marker's scale for one frame
    int beats = 0;                                         // half-beats so far

    template <class V>
    void fields(V& v) {
        v("markers", markers);
        v("interval", interval);
        v("popScale", popScale);
    }

  protected:
    void Start() override;

  private:
    engine::Routine Beat();
};

}  // namespace app
