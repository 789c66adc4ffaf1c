// Decoding pictures with SDL_image, and registering the desktop's sprite and font loaders.
#include "platform/sdl/SdlAssets.h"

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/sdl/SdlHandles.h"

#include <SDL_image.h>

#include <algorithm>
#include <vector>

namespace engine {

std::shared_ptr<Texture> SdlAssets::DecodePicture(std::span<const uint8_t> bytes,
                                                  const std::string& name) {
    // SDL reads straight from these bytes without a copy, so they have to stay alive until the
    // picture is decoded. The 1 passed to IMG_Load_RW makes it close the reader, also when
    // decoding fails.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    UniqueSurface loaded(rw ? IMG_Load_RW(rw, 1) : nullptr);
    if (!loaded) {
        Log::Error("Picture {} cannot be read: {}", name, IMG_GetError());
        return nullptr;
    }
    // Whatever the picture's own format, this gives four bytes a pixel in the order R, G, B, A on
    // any machine, the format in which SdlRenderer::TextureFor uploads them.
    UniqueSurface rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) {
        Log::Error("Picture {} cannot be converted: {}", name, SDL_GetError());
        return nullptr;
    }
    int w = rgba->w, h = rgba->h;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    SDL_LockSurface(rgba.get());
    for (int y = 0; y < h; ++y) {
        // SDL may pad its rows, so the source steps by pitch and the target by w * 4. A picture 3
        // pixels wide has 12 bytes of colour in a row even if its pitch is larger; one copy of the
        // whole block would shear it.
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        std::copy(row, row + w * 4, pixels.begin() + static_cast<long>(y) * w * 4);
    }
    SDL_UnlockSurface(rgba.get());
    return std::make_shared<Texture>(w, h, std::move(pixels), name);
}

void SdlAssets::RegisterLoaders() {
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
