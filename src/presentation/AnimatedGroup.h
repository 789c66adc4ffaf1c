// Objects that animation events show and hide as one, with a short pop when shown: the combo
// display's digits and label follow its controller's "show" and "hide" states this way.
#pragma once

#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/scene.h"

#include <vector>

namespace presentation {

class AnimatedGroup : public engine::Component {
  public:
    ~AnimatedGroup() override;

    std::vector<engine::Ref<engine::GameObject>> objects;
    // Scale the group starts each showing at, easing back to its own scale over popSeconds.
    float popScale = 1.25f;
    float popSeconds = 0.12f;

    template <class V>
    void fields(V& v) {
        v("objects", objects);
        v("popScale", popScale);
        v("popSeconds", popSeconds);
        v.Method("Show", &AnimatedGroup::Show);
        v.Method("Hide", &AnimatedGroup::Hide);
    }

    void Show();
    void Hide();

  protected:
    void Awake() override;

  private:
    engine::Routine Pop();
    engine::Vector3 baseScale_{1, 1, 1};
    engine::RoutineHandle pop_;
};

}  // namespace presentation
