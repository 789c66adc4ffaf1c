// Lays out the active children of an element in child order, one after the other along an axis,
// with padding and spacing; the horizontal and vertical layouts choose the axis.
#pragma once

#include "platform/engine/Component.h"

namespace engine {

class RectTransform;

class LayoutGroup : public Component {
  public:
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    float spacing = 0;
    // Stretch each child across the other axis (a list row as wide as the list).
    bool controlChildCrossSize = false;
    // Grow or shrink this element along the axis to hold every child (the content of a list).
    bool fitToContents = false;

    // Sets the children's anchors, pivots and positions (and sizes, as configured). Layout runs
    // this before placing the children, every frame.
    void Arrange(RectTransform& self);

    template <class V>
    void fields(V& v) {
        v("paddingLeft", paddingLeft);
        v("paddingRight", paddingRight);
        v("paddingTop", paddingTop);
        v("paddingBottom", paddingBottom);
        v("spacing", spacing);
        v("controlChildCrossSize", controlChildCrossSize);
        v("fitToContents", fitToContents);
    }

  protected:
    virtual bool horizontalAxis() const = 0;
};

}  // namespace engine
