// Keeps its element out of the strip that a banner ad takes at the bottom of the screen: centred
// across the screen, standing on the safe area's bottom edge. Where the element, as laid out,
// reaches into the strip, the layout pass lifts it to stand just above it (its children with
// it); beside the strip (the lane pads of a wide phone) it stays where it was put. The element's
// own fields keep the authored place. The strip is kept free whether or not a banner shows, so
// nothing jumps when one arrives.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/render/Rect.h"

namespace engine {

class RectTransform;

class BannerClearance : public Component {
  public:
    // The strip in design pixels: a standard 320 x 50 point banner on a landscape phone some 360
    // points tall is 640 x 100 of the 720 design lines.
    float bannerWidth = 640;
    float bannerHeight = 100;
    // Room left between the strip and a lifted element.
    float gap = 8;

    ~BannerClearance() override;

    // The layout pass calls this right after placing the element inside `parent`.
    void Place(RectTransform& rt, const Rect& parent, Vector2 parentScale);
    // Whether the last layout pass had to lift the element.
    bool lifted() const { return lifted_; }

    template <class V>
    void fields(V& v) {
        v("bannerWidth", bannerWidth);
        v("bannerHeight", bannerHeight);
        v("gap", gap);
    }

  private:
    bool lifted_ = false;
};

}  // namespace engine
