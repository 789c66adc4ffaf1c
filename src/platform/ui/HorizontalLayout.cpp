// The horizontal layout's registration for scene and prefab files.
#include "platform/ui/HorizontalLayout.h"

#include "platform/engine/ComponentRegistry.h"

namespace engine {

GAME_REGISTER_COMPONENT(HorizontalLayout);

HorizontalLayout::~HorizontalLayout() = default;

}  // namespace engine
