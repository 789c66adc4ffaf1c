// Child-order layout along one axis.
#include "platform/ui/LayoutGroup.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace engine {

void LayoutGroup::Arrange(RectTransform& self) {
    bool across = horizontalAxis();
    Vector2 s = self.layoutScale();
    // The element's own size in its unscaled units (its rectangle holds the scale).
    float ownW = s.x != 0 ? self.screenRect().width / s.x : 0;
    float ownH = s.y != 0 ? self.screenRect().height / s.y : 0;
    float cursor = across ? paddingLeft : paddingTop;
    int placed = 0;
    for (Transform* t : transform()->children()) {
        GameObject* child = t->gameObject();
        if (!child->activeSelf())
            continue;
        auto* rt = child->GetComponent<RectTransform>();
        if (!rt)
            continue;
        if (placed++ > 0)
            cursor += spacing;
        // Top-left anchoring: rows go down from the top, columns right from the left.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
        Vector3 cs = t->localScale();
        if (across) {
            if (controlChildCrossSize)
                rt->sizeDelta.y = ownH - paddingTop - paddingBottom;
            rt->anchoredPosition = {cursor, -paddingTop};
            cursor += rt->sizeDelta.x * cs.x;
        } else {
            if (controlChildCrossSize)
                rt->sizeDelta.x = ownW - paddingLeft - paddingRight;
            rt->anchoredPosition = {paddingLeft, -cursor};
            cursor += rt->sizeDelta.y * cs.y;
        }
    }
    if (fitToContents) {
        float total = cursor + (across ? paddingRight : paddingBottom);
        // Only the part beyond the anchors' span is ours to set.
        if (across)
            self.sizeDelta.x += total - ownW;
        else
            self.sizeDelta.y += total - ownH;
    }
}

}  // namespace engine
