// Fitting an element to the safe area, and its registration for scene and prefab files.
#include "platform/ui/SafeArea.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Screen.h"
#include "platform/ui/RectTransform.h"

namespace engine {

GAME_REGISTER_COMPONENT(SafeArea);

SafeArea::~SafeArea() = default;

void SafeArea::Fit() {
    auto* rt = gameObject()->GetComponent<RectTransform>();
    if (!rt)
        return;
    const Screen::Insets in = Screen::safeAreaInsets();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 0.5f};
    rt->sizeDelta = {-(in.left + in.right), -(in.top + in.bottom)};
    rt->anchoredPosition = {(in.left - in.right) * 0.5f, (in.bottom - in.top) * 0.5f};
}

}  // namespace engine
