// Delivery of the platform's pause request.
#include "platform/ui/PauseAction.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"

#include <algorithm>

namespace engine {

GAME_REGISTER_COMPONENT(PauseAction);

PauseAction::~PauseAction() = default;

bool PauseAction::Trigger(const Engine& engine) {
    // A listener may create or destroy actions; call the ones present now, in creation order.
    std::vector<Ref<PauseAction>> now;
    for (PauseAction* a : InstanceList<PauseAction>::All()) {
        if (a->gameObject() && &a->engine() == &engine && a->isActiveAndEnabled())
            now.emplace_back(a);
    }
    std::sort(now.begin(), now.end(), [](const Ref<PauseAction>& a, const Ref<PauseAction>& b) {
        return a->instances_.serial() < b->instances_.serial();
    });
    bool any = false;
    for (auto& ref : now) {
        if (PauseAction* a = ref.get(); a && a->isActiveAndEnabled()) {
            a->onPause.Invoke();
            for (const MethodCall& call : a->pauseCalls)
                call.Invoke();
            any = true;
        }
    }
    return any;
}

}  // namespace engine
