// Decoding PNG pictures with stb_image; the browser build's sprite and font loaders.
#include "platform/web/WebAssets.h"

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <algorithm>
#include <vector>

namespace engine {

std::shared_ptr<Texture> WebAssets::DecodePicture(std::span<const uint8_t> bytes,
                                                  const std::string& name) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* rgba =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!rgba) {
        Log::Error("Picture {} cannot be read: {}", name, stbi_failure_reason());
        return nullptr;
    }
    std::vector<uint8_t> pixels(rgba, rgba + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(rgba);
    return std::make_shared<Texture>(w, h, std::move(pixels), name);
}

void WebAssets::RegisterLoaders() {
    SpriteAssets::RegisterSpriteLoader(&DecodePicture);
    Resources::RegisterLoader<Font>(
        AssetKind::Font, {".ttf", ".otf"}, [](const AssetFile& f) -> std::shared_ptr<Font> {
            auto bytes = f.ReadBytes();
            if (!bytes || bytes->empty())
                return nullptr;
            return std::make_shared<Font>(f.file.stem().string(), std::move(*bytes));
        });
}

}  // namespace engine
