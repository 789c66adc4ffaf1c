// The text label's registration for scene and prefab files.
#include "platform/ui/Text.h"

#include "platform/engine/ComponentRegistry.h"

namespace engine {

GAME_REGISTER_COMPONENT(Text);

Text::~Text() = default;

}  // namespace engine
