// The health bar's value, layout and icon pulse.
#include "play/Heath.h"

#include "platform/time.h"

#include <algorithm>

namespace play {

// Keeps a health value in range and shows it as a bar with two icons. SetHealth clamps the value
// and updateUI places bar and icons at once, while Beat goes through Zoom to a routine that scales
// the icons over several frames.
GAME_REGISTER_COMPONENT(Heath);

using engine::Vector3;

void Heath::SetHealth(float _value) {
    value = std::clamp(_value, min, max);
    updateUI();
}

void Heath::SetKeepsGoing(bool on) {
    keepsGoing_ = on;
    updateUI();
}

void Heath::updateUI() {
    if (!heath)
        return;
    if (!colorKept_) {
        normalColor_ = heath->color;
        colorKept_ = true;
    }
    heath->color = showsKeepsGoing() ? keepsGoingColor : normalColor_;
    const float f = 1 - (value - min) / (max - min);
    heath->size = {f, 1};
    engine::Transform* bar = heath->transform();
    bar->SetLocalPosition({(1 - heath->size.x) * -0.5f, 0, 0});
    if (icons) {
        Vector3 p = bar->position();
        icons->SetPosition({p.x + f * bar->lossyScale().x * 0.5f, p.y, p.z});
    }
}

void Heath::Beat(bool inOut) {
    if (inOut) {
        if (bf_spriteRenderer)
            bf_spriteRenderer->transform()->SetLocalScale({1, 1, 1});
        if (dad_spriteRenderer)
            dad_spriteRenderer->transform()->SetLocalScale({1, 1, 1});
    }
    Zoom(1.3f);
}

void Heath::Zoom(float zoom) {
    // Two running routines would both scale the icons, so the earlier one ends first.
    if (oldZoom)
        StopRoutine(oldZoom);
    oldZoom = StartRoutine(CamZoom(zoom));
}

engine::Routine Heath::CamZoom(float zoom) {
    const Vector3 to{zoom, zoom, zoom};
    while (bf_spriteRenderer && bf_spriteRenderer->transform()->localScale().x != zoom) {
        float f = engine::Mathf::Clamp01(engine::Time::deltaTime() * 8);
        for (engine::SpriteRenderer* icon : {bf_spriteRenderer.get(), dad_spriteRenderer.get()}) {
            if (icon)
                icon->transform()->SetLocalScale(
                    Vector3::Lerp(icon->transform()->localScale(), to, f));
        }
        co_await engine::NextFrame();
    }
}

}  // namespace play
