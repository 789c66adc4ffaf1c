// The key binding's registration for scene and prefab files.
#include "platform/ui/KeyBinding.h"

#include "platform/engine/ComponentRegistry.h"

namespace engine {

GAME_REGISTER_COMPONENT(KeyBinding);

KeyBinding::~KeyBinding() = default;

}  // namespace engine
