// The world-space sprite renderer.
#include "platform/render/SpriteRenderer.h"

namespace engine {

Vector2 SpriteRenderer::drawnSize() const {
    if (drawMode == SpriteDrawMode::Sized)
        return size;
    return sprite ? sprite->size() : Vector2{};
}

}  // namespace engine
