// A component that sizes its element once the layout pass knows the parent's rectangle: the pass
// places the element, hands it to Fit, and lays it out again when Fit changed it.
#pragma once

#include "platform/engine/Math.h"
#include "platform/render/Rect.h"

namespace engine {

class RectTransform;

class LayoutFit {
  public:
    virtual ~LayoutFit() = default;
    // Called by the layout pass right after placing `rt` inside `parent` (design pixels, the
    // parent's scale); true when it changed the element's fields and it must be placed again.
    virtual bool Fit(RectTransform& rt, const Rect& parent, Vector2 parentScale) = 0;
};

}  // namespace engine
