// Anchored rectangles of user-interface elements.
#include "platform/ui/RectTransform.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Transform.h"

#include <cmath>

namespace engine {

// Turns anchors, pivot, offset and size into a screen rectangle. Layout records the parent's
// rectangle and scale beside the result, and Compute reads the live fields, so a later prediction
// reflects edits made since the last pass.
GAME_REGISTER_COMPONENT(RectTransform);

RectTransform::~RectTransform() = default;

void RectTransform::StretchToParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
}

void RectTransform::AnchorAt(Vector2 point) {
    anchorMin = anchorMax = pivot = point;
}

Vector2 RectTransform::OwnScale() const {
    Vector3 s = transform()->localScale();
    return {s.x, s.y};
}

Rect RectTransform::Compute(const Rect& parent, Vector2 parentScale) const {
    Vector2 boxMin{parent.x + anchorMin.x * parent.width, parent.y + anchorMin.y * parent.height};
    Vector2 boxMax{parent.x + anchorMax.x * parent.width, parent.y + anchorMax.y * parent.height};
    Vector2 own = OwnScale();
    float w = (boxMax.x - boxMin.x) + sizeDelta.x * parentScale.x;
    float h = (boxMax.y - boxMin.y) + sizeDelta.y * parentScale.y;
    Vector2 ref{
        Mathf::LerpUnclamped(boxMin.x, boxMax.x, pivot.x) + anchoredPosition.x * parentScale.x,
        Mathf::LerpUnclamped(boxMin.y, boxMax.y, pivot.y) + anchoredPosition.y * parentScale.y};
    // Own scale comes in after the pivot point is fixed, so the element grows about its pivot.
    // With a pivot of 0.5 at x 200, a width of 100 and a scale of 2, it spans 100 to 300. The
    // absolute value keeps a mirrored element's size positive.
    w *= std::fabs(own.x);
    h *= std::fabs(own.y);
    return {ref.x - pivot.x * w, ref.y - pivot.y * h, w, h};
}

void RectTransform::Layout(const Rect& parent, Vector2 parentScale) {
    parentRect_ = parent;
    parentScale_ = parentScale;
    Vector2 own = OwnScale();
    scale_ = {parentScale.x * std::fabs(own.x), parentScale.y * std::fabs(own.y)};
    screenRect_ = Compute(parent, parentScale);
}

}  // namespace engine
