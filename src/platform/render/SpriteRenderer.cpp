// The world-space sprite renderer.
#include "platform/render/SpriteRenderer.h"

#include "platform/engine/ComponentRegistry.h"

namespace engine {

// Registers the component and chooses its unscaled size from the draw mode.
GAME_REGISTER_COMPONENT(SpriteRenderer);

SpriteRenderer::~SpriteRenderer() = default;

Vector2 SpriteRenderer::drawnSize() const {
    if (drawMode == SpriteDrawMode::Sized)
        return size;
    // Simple mode without a sprite measures zero.
    return sprite ? sprite->size() : Vector2{};
}

}  // namespace engine
