// A rectangle of a texture with pivot and scale.
#include "platform/render/Sprite.h"

#include <algorithm>

namespace engine {

// Builds sprites from a texture and a pixel rectangle, clipping the rectangle first so that it
// stays inside the texture. Without a texture the bounds are zero, which leaves an empty
// rectangle.
Sprite::Sprite(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
               std::string name)
    : texture_(std::move(texture)),
      pivot_(pivot),
      pixelsPerUnit_(pixelsPerUnit > 0 ? pixelsPerUnit : 100),
      name_(std::move(name)) {
    float w = texture_ ? static_cast<float>(texture_->width()) : 0;
    float h = texture_ ? static_cast<float>(texture_->height()) : 0;
    float x0 = std::clamp(rect.x, 0.0f, w);
    float y0 = std::clamp(rect.y, 0.0f, h);
    // Clamping from x0 upwards keeps the width from going negative: on a texture 64 wide, x 50 and
    // width 30 give x1 = 64, so width 14.
    float x1 = std::clamp(rect.xMax(), x0, w);
    float y1 = std::clamp(rect.yMax(), y0, h);
    rect_ = {x0, y0, x1 - x0, y1 - y0};
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Vector2 pivot,
                                       float pixelsPerUnit, std::string name) {
    Rect all{0, 0, texture ? static_cast<float>(texture->width()) : 0,
             texture ? static_cast<float>(texture->height()) : 0};
    return std::make_shared<Sprite>(std::move(texture), all, pivot, pixelsPerUnit, std::move(name));
}

}  // namespace engine
