// The vertical layout's registration for scene and prefab files.
#include "platform/ui/VerticalLayout.h"

#include "platform/engine/ComponentRegistry.h"

namespace engine {

GAME_REGISTER_COMPONENT(VerticalLayout);

VerticalLayout::~VerticalLayout() = default;

}  // namespace engine
