// Where a user-interface element sits: anchors in its parent's rectangle, a pivot, an offset and
// a size, as screen layouts are authored. The element's transform scale applies about the pivot.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/render/Rect.h"

namespace engine {

class RectTransform : public Component {
  public:
    Vector2 anchorMin{0.5f, 0.5f};  // normalised in the parent's rectangle
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};    // normalised in this rectangle
    Vector2 anchoredPosition{};   // pivot offset from the anchor reference point, design px
    Vector2 sizeDelta{100, 100};  // size beyond the anchors' span, design px

    ~RectTransform() override;

    // Stretches over the whole parent.
    void StretchToParent();
    // Anchors and pivot at one normalised point of the parent (0,0 lower left, 1,1 upper right).
    void AnchorAt(Vector2 point);

    // The rectangle on screen (design pixels, lower-left origin, scale included) at the last
    // layout pass; layout runs before every drawing and every hit test.
    const Rect& screenRect() const { return screenRect_; }
    // The rectangle the current fields give inside the parent of the last layout pass, for
    // components that move an element between passes (a scrolling list).
    Rect PredictRect() const { return Compute(parentRect_, parentScale_); }
    // Scale from this element's parents and itself at the last layout pass.
    Vector2 layoutScale() const { return scale_; }

    // Places the element inside `parent` with the parents' accumulated scale; records the result.
    void Layout(const Rect& parent, Vector2 parentScale);

    template <class V>
    void fields(V& v) {
        v("anchorMin", anchorMin);
        v("anchorMax", anchorMax);
        v("pivot", pivot);
        v("anchoredPosition", anchoredPosition);
        v("sizeDelta", sizeDelta);
    }

  private:
    Rect Compute(const Rect& parent, Vector2 parentScale) const;
    Vector2 OwnScale() const;

    Rect screenRect_;
    Rect parentRect_;
    Vector2 parentScale_{1, 1};
    Vector2 scale_{1, 1};
};

}  // namespace engine
