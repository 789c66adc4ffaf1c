// Pictures and fonts from the content pack in the browser build: PNG files decoded with stb_image
// become textures and sprites (pivot and pixels per unit from an optional "<name>.sprite.json"
// beside the picture), atlas descriptions become named sprites, and the resource loader learns
// the "sprite" and "font" kinds, by the same rules as the desktop's SDL loaders.
#pragma once

#include "platform/render/Sprite.h"
#include "platform/ui/Font.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine {

class WebAssets {
  public:
    // PNG (and the other formats stb_image reads); null (with a log line) when it is not a
    // picture.
    static std::shared_ptr<Texture> DecodePicture(std::span<const uint8_t> bytes,
                                                  const std::string& name);
    static std::shared_ptr<Texture> LoadTexture(const std::filesystem::path& file);
    // `sidecar` is the text of the picture's ".sprite.json", when it has one:
    //   {"pivot": [0.5, 0], "pixelsPerUnit": 100}
    static std::shared_ptr<Sprite> MakeSprite(std::shared_ptr<Texture> texture,
                                              std::string_view sidecar, const std::string& name);
    static std::shared_ptr<Sprite> LoadSprite(const std::filesystem::path& file);
    // An atlas description and the picture it names (beside it):
    //   {"image": "dancer.png", "pixelsPerUnit": 100, "pivot": [0.5, 0],
    //    "sprites": [{"name": "idle_0", "rect": [0, 0, 128, 128], "pivot": [0.5, 0]}, ...]}
    // Rects are in picture pixels from the top-left corner; pivots default to the atlas's.
    static std::map<std::string, std::shared_ptr<Sprite>> LoadAtlas(
        const std::filesystem::path& file);

    // Registers the "sprite" (.png) and "font" (.ttf, .otf) kinds with the resource loader, and
    // installs the asset resolver that also finds atlas entries for sprite fields.
    static void RegisterLoaders();
    // A sprite by content path: "sprites/demo/note" (a picture through the resource loader) or
    // "sprites/demo/dancer#idle_0" (an entry of the atlas "sprites/demo/dancer.atlas.json").
    // Null when there is none or the path is refused.
    static std::shared_ptr<Sprite> FindSprite(const std::string& path);
};

}  // namespace engine
