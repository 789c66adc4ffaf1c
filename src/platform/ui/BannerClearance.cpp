// Lifting an element clear of the banner strip, and its registration for scene and prefab files.
#include "platform/ui/BannerClearance.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Screen.h"
#include "platform/ui/RectTransform.h"

#include <cmath>

namespace engine {

GAME_REGISTER_COMPONENT(BannerClearance);

BannerClearance::~BannerClearance() = default;

void BannerClearance::Fit() {
    auto* rt = gameObject()->GetComponent<RectTransform>();
    if (!rt)
        return;
    if (!captured_) {
        authoredY_ = rt->anchoredPosition.y;
        captured_ = true;
    }
    rt->anchoredPosition.y = authoredY_;
    lifted_ = false;
    // Before the first layout pass the parent's rectangle is not known yet.
    const Rect laidOut = rt->screenRect();
    if (laidOut.width <= 0 || laidOut.height <= 0)
        return;
    const Rect at = rt->PredictRect();
    const float left = (static_cast<float>(Screen::width()) - bannerWidth) * 0.5f;
    const float right = left + bannerWidth;
    const float top = Screen::safeArea().y + bannerHeight + gap;
    if (at.xMax() <= left || at.x >= right || at.y >= top)
        return;
    // The offset is in the parent's units: the layout scale less the element's own.
    const float own = std::fabs(transform()->localScale().y);
    const float scale = own > 0 ? rt->layoutScale().y / own : 1.0f;
    rt->anchoredPosition.y += (top - at.y) / (scale > 0 ? scale : 1.0f);
    lifted_ = true;
}

}  // namespace engine
