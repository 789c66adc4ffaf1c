// Keeps its element out of the strip that a banner ad takes at the bottom of the screen: centred
// across the screen, standing on the safe area's bottom edge. Where the element, as laid out,
// reaches into the strip it is lifted to stand just above it; beside the strip (the lane pads of
// a wide phone) it stays where it was put. The strip is kept free whether or not a banner shows,
// so nothing jumps when one arrives.
#pragma once

#include "platform/engine/Component.h"

namespace engine {

class BannerClearance : public Component {
  public:
    // The strip in design pixels: a standard 320 x 50 point banner on a landscape phone some 360
    // points tall is 640 x 100 of the 720 design lines.
    float bannerWidth = 640;
    float bannerHeight = 100;
    // Room left between the strip and a lifted element.
    float gap = 8;

    ~BannerClearance() override;

    // Moves the element now, from where it was authored; also done before every frame's drawing.
    void Fit();
    // Whether the last fit had to lift the element.
    bool lifted() const { return lifted_; }

    template <class V>
    void fields(V& v) {
        v("bannerWidth", bannerWidth);
        v("bannerHeight", bannerHeight);
        v("gap", gap);
    }

  protected:
    void Awake() override { Fit(); }
    void LateUpdate() override { Fit(); }

  private:
    bool captured_ = false;
    float authoredY_ = 0;
    bool lifted_ = false;
};

}  // namespace engine
