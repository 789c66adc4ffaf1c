// Design resolution inside a window of any size.
#include "platform/render/Letterbox.h"

#include <algorithm>

namespace engine {

// Fits the design picture into the window by the smaller of the two size ratios, so neither side
// overflows. A 1280 by 720 design in a 1920 by 1200 window gets scale 1.5 and bars of 60 pixels
// above and below. Sizes of zero or less give scale 1, which keeps the mappings from dividing by
// zero.
float Letterbox::scale() const {
    if (designWidth <= 0 || designHeight <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return 1;
    return std::min(static_cast<float>(windowWidth) / static_cast<float>(designWidth),
                    static_cast<float>(windowHeight) / static_cast<float>(designHeight));
}

Rect Letterbox::viewport() const {
    float s = scale();
    float w = static_cast<float>(designWidth) * s;
    float h = static_cast<float>(designHeight) * s;
    return {(static_cast<float>(windowWidth) - w) * 0.5f,
            (static_cast<float>(windowHeight) - h) * 0.5f, w, h};
}

Vector2 Letterbox::WindowToDesign(Vector2 window) const {
    Rect v = viewport();
    float s = scale();
    // Positions on a bar are not clamped: in that window, y = 0 maps to 720 + 40 = 760.
    return {(window.x - v.x) / s, static_cast<float>(designHeight) - (window.y - v.y) / s};
}

Vector2 Letterbox::DesignToWindow(Vector2 design) const {
    Rect v = viewport();
    float s = scale();
    return {v.x + design.x * s, v.y + (static_cast<float>(designHeight) - design.y) * s};
}

bool Letterbox::OnPicture(Vector2 window) const {
    return viewport().Contains(window);
}

}  // namespace engine
