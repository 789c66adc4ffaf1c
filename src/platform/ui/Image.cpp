// The user-interface picture's registration for scene and prefab files.
#include "platform/ui/Image.h"

#include "platform/engine/ComponentRegistry.h"

namespace engine {

GAME_REGISTER_COMPONENT(Image);

Image::~Image() = default;

}  // namespace engine
