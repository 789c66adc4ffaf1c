// Showing and hiding a group from animation events.
#include "presentation/AnimatedGroup.h"

#include "platform/time.h"

#include <algorithm>

namespace presentation {

// Switches a list of objects on or off together and, on showing, eases this component's own scale
// back to rest.
GAME_REGISTER_COMPONENT(AnimatedGroup);

AnimatedGroup::~AnimatedGroup() = default;

void AnimatedGroup::Awake() {
    baseScale_ = transform()->localScale();
}

void AnimatedGroup::Show() {
    for (auto& o : objects) {
        if (o)
            o->SetActive(true);
    }
    // Two pops running at once would both write the scale.
    if (pop_)
        StopRoutine(pop_);
    pop_ = StartRoutine(Pop());
}

void AnimatedGroup::Hide() {
    for (auto& o : objects) {
        if (o)
            o->SetActive(false);
    }
}

engine::Routine AnimatedGroup::Pop() {
    for (float t = 0; t < popSeconds; t += engine::Time::deltaTime()) {
        const float k = popScale + (1 - popScale) * std::clamp(t / popSeconds, 0.0f, 1.0f);
        transform()->SetLocalScale(baseScale_ * k);
        co_await engine::NextFrame();
    }
    // The loop ends before k is set to exactly 1; a popSeconds of zero comes straight here.
    transform()->SetLocalScale(baseScale_);
}

}  // namespace presentation
