// The idle-drawing request of a scene, and its registration for scene files.
#include "platform/render/IdleDrawing.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"

namespace engine {

GAME_REGISTER_COMPONENT(IdleDrawing);

IdleDrawing::~IdleDrawing() = default;

const IdleDrawing* IdleDrawing::Of(const Engine& engine) {
    for (const IdleDrawing* d : InstanceList<IdleDrawing>::All()) {
        if (d->gameObject() && &d->engine() == &engine && d->isActiveAndEnabled())
            return d;
    }
    return nullptr;
}

}  // namespace engine
