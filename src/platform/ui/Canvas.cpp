// The canvas component's registration for scene and prefab files.
#include "platform/ui/Canvas.h"

#include "platform/engine/ComponentRegistry.h"

namespace engine {

GAME_REGISTER_COMPONENT(Canvas);

Canvas::~Canvas() = default;

}  // namespace engine
