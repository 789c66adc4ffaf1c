// A picture in memory that sprites are cut from.
#include "platform/render/Texture.h"

#include <algorithm>
#include <atomic>

namespace engine {
namespace {
// Gives each texture a process-wide id and a buffer of exactly width × height × 4 bytes, and
// reports uploaded ones to a single shared hook on destruction.
std::atomic<uint64_t> g_nextTextureId{1};
Texture::ReleaseHook g_releaseHook = nullptr;
}  // namespace

void Texture::SetReleaseHook(ReleaseHook hook) {
    g_releaseHook = hook;
}

Texture::~Texture() {
    // An owner of zero means no renderer holds a copy to free.
    if (native_.owner != 0 && g_releaseHook)
        g_releaseHook(native_);
}

Texture::Texture(int width, int height, std::vector<uint8_t> rgba, std::string name)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(std::move(rgba)),
      name_(std::move(name)),
      id_(g_nextTextureId++) {
    pixels_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
}

}  // namespace engine
