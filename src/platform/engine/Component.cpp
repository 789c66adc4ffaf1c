// Component state changes that need the engine: enabling, routines.
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"

namespace engine {

// Passes a component's state changes on to the engine and its routine scheduler, both reached
// through the owning GameObject. Without an object, SetEnabled just stores the flag, StartRoutine
// refuses and transform() is null, but engine() must not be called.
Component::~Component() = default;

Transform* Component::transform() const {
    return gameObject_ ? gameObject_->transform() : nullptr;
}

Engine& Component::engine() const {
    return gameObject_->engine();
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on)
        return;
    enabled_ = on;
    // Told after the flag is stored, so the engine sees the new state.
    if (gameObject_)
        gameObject_->engine().ComponentEnabledChanged(this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!gameObject_ || !gameObject_->activeInHierarchy()) {
        Log::Warning("Routine not started: object '{}' is inactive",
                     gameObject_ ? gameObject_->name : std::string("?"));
        return {};
    }
    return engine().routines().Start(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
    // The handle brings its own scheduler, so stopping by handle does not need gameObject_.
    if (handle.scheduler())
        handle.scheduler()->Stop(handle.id());
}

void Component::StopAllRoutines() {
    if (gameObject_)
        engine().routines().StopAllOf(this);
}

}  // namespace engine
