// Registration of the animation components. The animator's destructor lives here, so that
// creating one links this file and its registration with it (a static library drops
// unreferenced files).
#include "platform/animation/AnimationComponents.h"

#include "platform/animation/Animator.h"
#include "platform/engine/ComponentRegistry.h"

namespace engine {

Animator::~Animator() = default;

void RegisterAnimationComponents() {
    static const bool registered = [] {
        ComponentRegistry::Register<Animator>("Animator");
        return true;
    }();
    (void)registered;
}

namespace {
[[maybe_unused]] const bool registeredAtStart = (RegisterAnimationComponents(), true);
}  // namespace

}  // namespace engine
