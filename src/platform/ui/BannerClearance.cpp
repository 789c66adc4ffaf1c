// Lifting an element clear of the banner strip, and its registration for scene and prefab files.
#include "platform/ui/BannerClearance.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/render/Screen.h"
#include "platform/ui/RectTransform.h"

namespace engine {

GAME_REGISTER_COMPONENT(BannerClearance);

BannerClearance::~BannerClearance() = default;

void BannerClearance::Place(RectTransform& rt, const Rect& parent, Vector2 parentScale) {
    lifted_ = false;
    const Rect at = rt.screenRect();
    const float left = (static_cast<float>(Screen::width()) - bannerWidth) * 0.5f;
    const float right = left + bannerWidth;
    const float top = Screen::safeArea().y + bannerHeight + gap;
    if (at.xMax() <= left || at.x >= right || at.y >= top)
        return;
    // Placed once more, higher, with the authored offset put back afterwards.
    const float by = (top - at.y) / (parentScale.y > 0 ? parentScale.y : 1.0f);
    rt.anchoredPosition.y += by;
    rt.Layout(parent, parentScale);
    rt.anchoredPosition.y -= by;
    lifted_ = true;
}

}  // namespace engine
