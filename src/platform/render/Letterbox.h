// Fitting the design resolution into a window of any size: the largest centred rectangle of the
// design aspect, with bars on the other sides, and the mapping of window pixels (origin top left,
// y down, as windows and touch screens report them) to design pixels (origin bottom left, y up).
#pragma once

#include "platform/engine/Math.h"
#include "platform/render/Rect.h"

namespace engine {

struct Letterbox {
    int designWidth = 1280;
    int designHeight = 720;
    int windowWidth = 1280;
    int windowHeight = 720;

    // Window pixels per design pixel.
    float scale() const;
    // The picture's rectangle in window pixels (x, y of its top-left corner).
    Rect viewport() const;
    Vector2 WindowToDesign(Vector2 window) const;
    Vector2 DesignToWindow(Vector2 design) const;
    // True when a window position falls on the picture rather than on a bar.
    bool OnPicture(Vector2 window) const;
};

}  // namespace engine
