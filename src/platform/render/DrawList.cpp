// Collecting and sorting the frame's world drawing.
#include "platform/render/DrawList.h"

#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/Screen.h"
#include "platform/render/SortingGroup.h"
#include "platform/render/SpriteRenderer.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Turns active sprite renderers and live particles into draw items in design pixels, then orders
// them. CollectWorld first builds the table of sorting groups, which GroupOf searches for each
// item, and appends to items_ without emptying it; a new frame therefore starts with Clear, and
// Sort comes after everything has been added. Items hold raw pointers to textures and components,
// so they must not outlive those. View keeps the camera's values fixed for the whole pass.
struct View {
    Vector3 center;
    float ppu;
    float halfWidth, halfHeight;  // design pixels

    Vector2 ToScreen(Vector3 w) const {
        return {(w.x - center.x) * ppu + halfWidth, (w.y - center.y) * ppu + halfHeight};
    }
    // Rotation may swing a corner out by up to the diagonal, so cull on that.
    bool Visible(Vector2 anchor, float reach) const {
        // Treats the item as a box of half-size reach around its anchor. An anchor at x = -50 with
        // reach 60 still touches the view and is kept; with reach 40 it is dropped.
        return anchor.x + reach >= 0 && anchor.x - reach <= 2 * halfWidth &&
               anchor.y + reach >= 0 && anchor.y - reach <= 2 * halfHeight;
    }
};

// The z rotation of a world rotation, in degrees.
float ZAngle(Quaternion q) {
    // Standard quaternion to z angle formula. A quarter turn has w = z = 0.7071, which gives
    // atan2(1, 0), or 90 degrees.
    return std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z)) *
           Mathf::Rad2Deg;
}

}  // namespace

// Starts at the object itself and climbs, so the nearest group wins over outer ones. The binary
// search needs groups_ sorted by object pointer.
const SortingGroup* DrawList::GroupOf(const GameObject* object) const {
    for (const Transform* t = object->transform(); t; t = t->parent()) {
        const GameObject* o = t->gameObject();
        auto it = std::lower_bound(groups_.begin(), groups_.end(), o,
                                   [](const auto& e, const GameObject* k) { return e.first < k; });
        if (it != groups_.end() && it->first == o)
            return it->second;
    }
    return nullptr;
}

void DrawList::CollectWorld(const Engine& engine, const Camera* camera) {
    if (!camera)
        return;
    View view{camera->viewCentre(), camera->pixelsPerUnit(),
              static_cast<float>(Screen::width()) * 0.5f,
              static_cast<float>(Screen::height()) * 0.5f};

    // Groups are few; a sorted table makes each renderer's lookup a short walk up its parents
    // without casting components.
    groups_.clear();
    for (const SortingGroup* g : SortingGroup::All()) {
        if (g->gameObject() && &g->engine() == &engine && g->isActiveAndEnabled())
            groups_.emplace_back(g->gameObject(), g);
    }
    std::sort(groups_.begin(), groups_.end());

    auto key = [&](DrawItem& item, const GameObject* o, int layer, int order, uint32_t serial) {
        const SortingGroup* g = groups_.empty() ? nullptr : GroupOf(o);
        if (g) {
            item.layer = g->sortingLayer;
            item.order = g->sortingOrder;
            item.unit = g->serial();
            item.subOrder = order;
        } else {
            item.layer = layer;
            item.order = order;
            item.unit = serial;
            item.subOrder = 0;
        }
        item.seq = serial;
    };

    for (const SpriteRenderer* r : SpriteRenderer::All()) {
        if (!r->sprite || !r->gameObject() || &r->engine() != &engine || !r->isActiveAndEnabled())
            continue;
        const Sprite& s = *r->sprite;
        const Transform* t = r->transform();
        Vector3 scale = t->lossyScale();
        Vector2 size = r->drawnSize();
        float w = std::fabs(size.x * scale.x) * view.ppu;
        float h = std::fabs(size.y * scale.y) * view.ppu;
        if (w <= 0 || h <= 0)
            continue;
        Vector2 anchor = view.ToScreen(t->position());
        if (!view.Visible(anchor, w + h))
            continue;
        bool flipX = r->flipX != (scale.x < 0);
        bool flipY = r->flipY != (scale.y < 0);
        // Mirroring happens about the object's origin, so the pivot mirrors with the picture.
        Vector2 pivot = s.pivot();
        if (flipX)
            pivot.x = 1 - pivot.x;
        if (flipY)
            pivot.y = 1 - pivot.y;
        DrawItem item;
        key(item, r->gameObject(), r->sortingLayer, r->sortingOrder, r->serial());
        item.kind = DrawKind::Quad;
        item.texture = s.texture().get();
        item.source = s.rect();
        item.pivot = {pivot.x * w, pivot.y * h};
        item.dest = {anchor.x - item.pivot.x, anchor.y - item.pivot.y, w, h};
        item.angle = ZAngle(t->rotation());
        item.flipX = flipX;
        item.flipY = flipY;
        item.color = r->color;
        item.source_ = r;
        items_.push_back(item);
    }

    for (const ParticleEffect* p : ParticleEffect::All()) {
        if (!p->isPlaying() || !p->gameObject() || &p->engine() != &engine ||
            !p->isActiveAndEnabled())
            continue;
        const Sprite* s = p->sprite.get();
        for (const ParticleEffect::Particle& particle : p->particles()) {
            float px = p->SizeOf(particle) * view.ppu;
            Vector2 anchor = view.ToScreen(particle.position);
            if (px <= 0 || !view.Visible(anchor, px))
                continue;
            DrawItem item;
            key(item, p->gameObject(), p->sortingLayer, p->sortingOrder, p->serial());
            item.kind = DrawKind::Quad;
            item.texture = s ? s->texture().get() : nullptr;
            if (s)
                item.source = s->rect();
            item.pivot = {px * 0.5f, px * 0.5f};
            item.dest = {anchor.x - px * 0.5f, anchor.y - px * 0.5f, px, px};
            item.angle = particle.rotation;
            item.color = p->ColorOf(particle);
            item.source_ = p;
            items_.push_back(item);
        }
    }
}

void DrawList::Sort() {
    std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.layer != b.layer)
            return a.layer < b.layer;
        if (a.order != b.order)
            return a.order < b.order;
        // Comparing units before subOrder keeps a group's members together; otherwise a lone
        // renderer of equal layer and order could land between them.
        if (a.unit != b.unit)
            return a.unit < b.unit;
        if (a.subOrder != b.subOrder)
            return a.subOrder < b.subOrder;
        return a.seq < b.seq;
    });
}

}  // namespace engine
