// The scene tests' look at the banner's strip: the desktop's house banner shown as the game keeps
// it across scenes, and every label, picture and button a player can see that reaches under it.
#pragma once

#include "platform/render.h"
#include "platform/scene.h"
#include "platform/services/desktop/HouseAdViews.h"
#include "platform/ui.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace app::testing {

// The banner on screen, as the song menu's request leaves it for every later scene.
inline services::desktop::HouseBannerView* ShowHouseBanner(engine::Engine& engine) {
    return services::desktop::HouseBannerView::Show(engine, services::BannerSize::Banner,
                                                    services::BannerPosition::Bottom);
}

// Each visible element (a label with text, a picture, a button) whose drawn rectangle reaches
// into the banner's strip, as "name (x, y, w x h)". What a scrolling list clips is cut to its
// viewport first; backdrops as wide as the screen (shades, a panel's dimming) and the banner's
// own objects are not counted. Lay the interface out first (draw a frame).
inline std::vector<std::string> UnderTheBanner(engine::Engine& engine) {
    std::vector<std::string> under;
    auto* banner = services::desktop::HouseBannerView::Shown(engine);
    if (!banner || !banner->strip()) {
        under.push_back("(no banner shown)");
        return under;
    }
    const engine::Rect strip = banner->strip()->screenRect();
    const float screenWidth = static_cast<float>(engine::Screen::width());
    for (const auto& obj : engine.objects()) {
        engine::GameObject* o = obj.get();
        if (!o->activeInHierarchy())
            continue;
        auto* rt = o->GetComponent<engine::RectTransform>();
        if (!rt)
            continue;
        bool shown = false;
        if (auto* t = o->GetComponent<engine::Text>())
            shown = t->enabled() && !t->text.empty() && t->drawnColor().a > 0.01f;
        if (auto* i = o->GetComponent<engine::Image>())
            shown = shown || (i->enabled() && i->drawnColor().a > 0.01f);
        if (o->GetComponent<engine::Button>())
            shown = true;
        if (!shown)
            continue;
        engine::Rect r = rt->screenRect();
        bool ours = false;
        for (engine::Transform* p = o->transform(); p; p = p->parent()) {
            engine::GameObject* po = p->gameObject();
            if (po->GetComponent<services::desktop::HouseBannerView>())
                ours = true;
            auto* view = po->GetComponent<engine::RectTransform>();
            if (po != o && view && po->GetComponent<engine::ScrollRect>())
                r = engine::Rect::Intersect(r, view->screenRect());
        }
        if (ours || r.width >= screenWidth - 1)
            continue;
        const engine::Rect hit = engine::Rect::Intersect(r, strip);
        if (hit.width >= 0.5f && hit.height >= 0.5f)
            under.push_back(fmt::format("{} ({:.0f}, {:.0f}, {:.0f} x {:.0f})", o->name, r.x, r.y,
                                        r.width, r.height));
    }
    return under;
}

}  // namespace app::testing
