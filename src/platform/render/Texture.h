// A picture in memory (RGBA, eight bits a channel, rows from the top) that sprites are cut from.
// The window backend uploads it on first use and keeps its copy in the native slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Texture {
  public:
    // `rgba` holds width × height × 4 bytes; a shorter buffer is padded with transparent pixels.
    Texture(int width, int height, std::vector<uint8_t> rgba, std::string name = {});

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    const std::string& name() const { return name_; }
    // Unique for the process; backends key their caches on it, never on the address.
    uint64_t id() const { return id_; }

    // Filled in by the backend that uploaded the picture: which renderer (by its own token) and
    // the backend's handle. A renderer ignores a handle that another one left here.
    struct Native {
        uint64_t owner = 0;
        void* handle = nullptr;
    };
    Native& native() const { return native_; }
    // The backend learns here when a texture it uploaded goes away (main thread), so it can free
    // its copy at once.
    using ReleaseHook = void (*)(const Native& native);
    static void SetReleaseHook(ReleaseHook hook);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

  private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
    std::string name_;
    uint64_t id_;
    mutable Native native_;
};

}  // namespace engine
