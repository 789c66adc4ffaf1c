// The sorting group component's registration for scene and prefab files.
#include "platform/render/SortingGroup.h"

#include "platform/engine/ComponentRegistry.h"

namespace engine {

GAME_REGISTER_COMPONENT(SortingGroup);

SortingGroup::~SortingGroup() = default;

}  // namespace engine
