// Reading drawn frames back and saving them as PNG files.
#include "platform/sdl/FrameCapture.h"

#include "platform/engine/Log.h"
#include "platform/sdl/SdlHandles.h"

#include <SDL_image.h>

namespace engine {

// Copies the renderer's current output into a plain RGBA buffer, which can then be sampled by
// pixel or saved as a PNG. A failed read returns an empty capture, and the other methods accept
// one: sampling gives black and saving returns false.
FrameCapture FrameCapture::Read(SDL_Renderer* renderer) {
    FrameCapture c;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &c.width, &c.height) != 0 ||
        c.width <= 0 || c.height <= 0) {
        return {};
    }
    c.rgba.resize(static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, c.rgba.data(),
                             c.width * 4) != 0) {
        Log::Error("Reading the drawn frame failed: {}", SDL_GetError());
        return {};
    }
    // A window has no transparency; some drivers leave the alpha byte undefined.
    for (size_t i = 3; i < c.rgba.size(); i += 4)
        c.rgba[i] = 255;
    return c;
}

Color FrameCapture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return Color::black();
    // Four bytes a pixel, row by row: in a frame 100 wide, (3, 2) starts at byte (2 × 100 + 3) × 4
    // = 812.
    const uint8_t* p =
        &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

bool FrameCapture::WritePng(const std::filesystem::path& file) const {
    if (empty()) {
        Log::Error("No frame to write to {}", file.string());
        return false;
    }
    // With an error code the call does not throw; a folder that could not be made shows up as a
    // failed save below.
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    // The surface borrows the pixels without copying them, so rgba must outlive it.
    UniqueSurface surface(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(rgba.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32));
    if (!surface || IMG_SavePNG(surface.get(), file.string().c_str()) != 0) {
        Log::Error("Writing the screenshot {} failed: {}", file.string(), SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
