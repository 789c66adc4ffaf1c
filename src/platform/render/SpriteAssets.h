// Sprites and atlases from the content pack, shared by every backend: a picture becomes a sprite
// (pivot and pixels per unit from an optional "<name>.sprite.json" beside it), an atlas
// description becomes named sprites; only the picture decoder is the backend's own.
#pragma once

#include "platform/render/Sprite.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// Decodes a picture file's bytes into an RGBA texture named `name`; null (with a log line) when
// the bytes are not a picture it reads.
using PictureDecoder = std::shared_ptr<Texture> (*)(std::span<const uint8_t> bytes,
                                                    const std::string& name);

class SpriteAssets {
  public:
    static std::shared_ptr<Texture> LoadTexture(const std::filesystem::path& file,
                                                PictureDecoder decode);
    // `sidecar` is the text of the picture's ".sprite.json", when it has one:
    //   {"pivot": [0.5, 0], "pixelsPerUnit": 100}
    static std::shared_ptr<Sprite> MakeSprite(std::shared_ptr<Texture> texture,
                                              std::string_view sidecar, const std::string& name);
    static std::shared_ptr<Sprite> LoadSprite(const std::filesystem::path& file,
                                              PictureDecoder decode);
    // An atlas description and the picture it names (beside it):
    //   {"image": "dancer.png", "pixelsPerUnit": 100, "pivot": [0.5, 0],
    //    "sprites": [{"name": "idle_0", "rect": [0, 0, 128, 128], "pivot": [0.5, 0]}, ...]}
    // Rects are in picture pixels from the top-left corner; pivots default to the atlas's.
    static std::map<std::string, std::shared_ptr<Sprite>> LoadAtlas(
        const std::filesystem::path& file, PictureDecoder decode);

    // Registers the "sprite" (.png) kind with the resource loader, and installs the asset
    // resolver that also finds atlas entries for sprite fields.
    static void RegisterSpriteLoader(PictureDecoder decode);
    // A sprite by content path: "sprites/demo/note" (a picture through the resource loader) or
    // "sprites/demo/dancer#idle_0" (an entry of the atlas "sprites/demo/dancer.atlas.json").
    // Null when there is none or the path is refused. Atlases stay loaded once asked for.
    static std::shared_ptr<Sprite> FindSprite(const std::string& path, PictureDecoder decode);
};

// The one-argument form a backend's asset class offers its callers: `Backend` supplies
//   static std::shared_ptr<Texture> DecodePicture(std::span<const uint8_t>, const std::string&);
template <class Backend>
class SpriteAssetsWith {
  public:
    static std::shared_ptr<Texture> LoadTexture(const std::filesystem::path& file) {
        return SpriteAssets::LoadTexture(file, &Backend::DecodePicture);
    }
    static std::shared_ptr<Sprite> MakeSprite(std::shared_ptr<Texture> texture,
                                              std::string_view sidecar, const std::string& name) {
        return SpriteAssets::MakeSprite(std::move(texture), sidecar, name);
    }
    static std::shared_ptr<Sprite> LoadSprite(const std::filesystem::path& file) {
        return SpriteAssets::LoadSprite(file, &Backend::DecodePicture);
    }
    static std::map<std::string, std::shared_ptr<Sprite>> LoadAtlas(
        const std::filesystem::path& file) {
        return SpriteAssets::LoadAtlas(file, &Backend::DecodePicture);
    }
    static std::shared_ptr<Sprite> FindSprite(const std::string& path) {
        return SpriteAssets::FindSprite(path, &Backend::DecodePicture);
    }
};

}  // namespace engine
