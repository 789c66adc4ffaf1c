// Pictures and fonts from the content pack on the desktop: SDL_image decodes the pictures, the
// shared sprite and atlas rules (platform/render/SpriteAssets.h) make sprites of them, and the
// resource loader learns the "sprite" and "font" kinds.
#pragma once

#include "platform/render/SpriteAssets.h"
#include "platform/ui/Font.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace engine {

// LoadTexture, MakeSprite, LoadSprite, LoadAtlas and FindSprite come from SpriteAssetsWith.
class SdlAssets : public SpriteAssetsWith<SdlAssets> {
  public:
    // Any picture format SDL_image reads; null (with a log line) when it is not a picture.
    static std::shared_ptr<Texture> DecodePicture(std::span<const uint8_t> bytes,
                                                  const std::string& name);

    // Registers the "sprite" (.png) and "font" (.ttf, .otf) kinds with the resource loader, and
    // installs the asset resolver that also finds atlas entries for sprite fields.
    static void RegisterLoaders();
};

}  // namespace engine
