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

bool IdleDrawing::SkipsDraw(const Engine& engine, double lastInput, double lastDraw) {
    const IdleDrawing* idle = Of(engine);
    if (!idle || idle->framesPerSecond <= 0)
        return false;
    const double now = engine.time().realtime;
    if (now - lastInput < idle->afterSeconds)
        return false;
    // A millisecond's grace: frames that come exactly on the idle rate's beat are drawn.
    return now - lastDraw < 1.0 / idle->framesPerSecond - 0.001;
}

}  // namespace engine
