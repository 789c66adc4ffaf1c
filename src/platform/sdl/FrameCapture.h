// A drawn frame read back from the renderer, and writing it as a PNG (screenshots, tests).
#pragma once

#include "platform/engine/Math.h"

#include <cstdint>
#include <filesystem>
#include <vector>

struct SDL_Renderer;

namespace engine {

struct FrameCapture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows from the top

    // Reads what the renderer has drawn so far this frame (call before presenting it).
    static FrameCapture Read(SDL_Renderer* renderer);
    bool empty() const { return width <= 0 || height <= 0; }
    // The pixel at window position (x, y), origin top left; black outside.
    Color At(int x, int y) const;
    // False (with a log line) when the file cannot be written.
    bool WritePng(const std::filesystem::path& file) const;
};

}  // namespace engine
