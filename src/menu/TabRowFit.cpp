// Fitting the tab row to whole tabs.
#include "menu/TabRowFit.h"

#include <algorithm>
#include <cmath>

namespace menu {

GAME_REGISTER_COMPONENT(TabRowFit);

float TabRowFit::WidthFor(float room) const {
    const float pitch = tabWidth + spacing;
    const float whole = pitch > 0 ? std::floor((room - 2 * padding + spacing) / pitch) : 1;
    const float tabs = std::max(1.0f, whole);
    return 2 * padding + tabs * tabWidth + (tabs - 1) * spacing;
}

bool TabRowFit::Fit(engine::RectTransform& rt, const engine::Rect& parent,
                    engine::Vector2 parentScale) {
    // Stretched across the parent: the size's x is the width less the parent's, in the parent's
    // units.
    const float unit = parentScale.x > 0 ? parentScale.x : 1.0f;
    const float parentWidth = parent.width / unit;
    const float wanted = WidthFor(parentWidth - reserved) - parentWidth;
    if (std::fabs(rt.sizeDelta.x - wanted) < 0.01f)
        return false;
    rt.sizeDelta.x = wanted;
    return true;
}

}  // namespace menu
