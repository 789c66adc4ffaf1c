// Layout, drawing and hit testing of the canvases, all in one child-order walk so that what is
// drawn on top is what a pointer hits.
#include "platform/ui/UiSystem.h"

#include "platform/engine/Engine.h"
#include "platform/render/DrawList.h"
#include "platform/render/Screen.h"
#include "platform/ui/BannerClearance.h"
#include "platform/ui/LayoutFit.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

struct Walk {
    DrawList* list = nullptr;  // drawing
    bool hitTest = false;
    Vector2 point;
    GameObject* hit = nullptr;
    int layer = 0;
    uint32_t seq = 0;

    void Visit(GameObject* o, const Rect& parent, Vector2 parentScale, bool clipped, Rect clip) {
        if (!o->activeSelf())
            return;
        Rect rect = parent;
        Vector2 scale = parentScale;
        RectTransform* rt = nullptr;
        LayoutGroup* layout = nullptr;
        BannerClearance* clearance = nullptr;
        LayoutFit* fit = nullptr;
        const Graphic* graphic = nullptr;
        bool mask = false;
        for (const auto& c : o->components()) {
            Component* comp = c.get();
            if (auto* r = dynamic_cast<RectTransform*>(comp))
                rt = r;
            else if (auto* l = dynamic_cast<LayoutGroup*>(comp))
                layout = l->enabled() ? l : layout;
            else if (auto* b = dynamic_cast<BannerClearance*>(comp))
                clearance = b->enabled() ? b : clearance;
            else if (auto* g = dynamic_cast<Graphic*>(comp))
                graphic = g->enabled() ? g : graphic;
            else if (auto* s = dynamic_cast<ScrollRect*>(comp))
                mask = mask || s->enabled();
            if (auto* f = dynamic_cast<LayoutFit*>(comp); f && comp->enabled())
                fit = f;
        }
        if (rt) {
            rt->Layout(parent, parentScale);
            if (fit && fit->Fit(*rt, parent, parentScale))
                rt->Layout(parent, parentScale);
            if (clearance)
                clearance->Place(*rt, parent, parentScale);
            if (layout) {
                layout->Arrange(*rt);
                if (layout->fitToContents) {
                    rt->Layout(parent, parentScale);
                    if (clearance)
                        clearance->Place(*rt, parent, parentScale);
                }
            }
            rect = rt->screenRect();
            scale = rt->layoutScale();
        }
        if (graphic)
            Emit(*graphic, o, rt, rect, clipped, clip);
        if (mask) {
            clip = clipped ? Rect::Intersect(clip, rect) : rect;
            clipped = true;
        }
        for (Transform* child : o->transform()->children())
            Visit(child->gameObject(), rect, scale, clipped, clip);
    }

    void Emit(const Graphic& g, GameObject* o, const RectTransform* rt, const Rect& rect,
              bool clipped, const Rect& clip) {
        if (hitTest) {
            // Later in the walk draws on top, so the last hit wins.
            if (g.raycastTarget && rect.Contains(point) && (!clipped || clip.Contains(point)))
                hit = o;
            // Leaves before the checks on text and alpha below, so an empty label or a fully
            // transparent image can still take pointers.
            return;
        }
        DrawItem item;
        item.layer = layer;
        item.seq = ++seq;
        item.unit = item.seq;
        item.color = g.drawnColor();
        item.clipped = clipped;
        item.clip = clip;
        item.dest = rect;
        item.source_ = &g;
        // Elements turn about their pivot (an arrow pointing along its lane); hit tests use the
        // unturned rectangle.
        Quaternion q = o->transform()->rotation();
        // The turn about z in degrees: w = z = 0.7071 with x = y = 0 gives atan2(1, 0), which is
        // 90.
        item.angle = std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z)) *
                     Mathf::Rad2Deg;
        if (std::fabs(item.angle) < 1e-3f)
            item.angle = 0;
        Vector2 pivot = rt ? rt->pivot : Vector2{0.5f, 0.5f};
        if (auto* text = dynamic_cast<const Text*>(&g)) {
            if (text->text.empty())
                return;
            item.kind = DrawKind::Text;
        } else if (auto* image = dynamic_cast<const Image*>(&g)) {
            item.kind = DrawKind::Quad;
            if (const Sprite* s = image->sprite.get()) {
                item.texture = s->texture().get();
                item.source = s->rect();
                // Fits the sprite inside the rectangle and centres it: a 100x50 sprite in a
                // 200x200 box has k = min(2, 4) = 2, so it is drawn 200x100, 50 down from the
                // box's y. The size checks keep the divisions from a zero divisor.
                if (image->preserveAspect && s->rect().width > 0 && s->rect().height > 0) {
                    float k =
                        std::min(rect.width / s->rect().width, rect.height / s->rect().height);
                    float w = s->rect().width * k, h = s->rect().height * k;
                    item.dest = {rect.x + (rect.width - w) * 0.5f,
                                 rect.y + (rect.height - h) * 0.5f, w, h};
                }
            }
        } else {
            return;
        }
        if (item.color.a <= 0 || item.dest.width <= 0 || item.dest.height <= 0)
            return;
        // The pivot is taken in the element's full rectangle but stored relative to dest, so a
        // fitted sprite still turns about the element's pivot.
        item.pivot = {rect.x + pivot.x * rect.width - item.dest.x,
                      rect.y + pivot.y * rect.height - item.dest.y};
        list->Add(item);
    }
};

// Root canvases (not inside another canvas) in drawing order; at most a few exist.
template <class F>
void ForEachRootCanvas(const Engine& engine, F&& f) {
    std::array<Canvas*, 32> roots{};
    size_t n = 0;
    for (Canvas* c : Canvas::All()) {
        if (!c->gameObject() || &c->engine() != &engine || !c->isActiveAndEnabled())
            continue;
        // The search begins at the parent so that a canvas does not find itself. A nested canvas
        // is drawn by its root's walk, where its own sortingOrder plays no part.
        Transform* parent = c->transform()->parent();
        if (parent && parent->gameObject()->GetComponentInParent<Canvas>())
            continue;
        if (n < roots.size())
            roots[n++] = c;
    }
    // The serial settles equal sorting orders, which std::sort alone would leave in no promised
    // order.
    std::sort(roots.begin(), roots.begin() + static_cast<long>(n), [](Canvas* a, Canvas* b) {
        return a->sortingOrder != b->sortingOrder ? a->sortingOrder < b->sortingOrder
                                                  : a->serial() < b->serial();
    });
    for (size_t i = 0; i < n; ++i)
        f(*roots[i]);
}

Rect ScreenRect() {
    return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

}  // namespace

void UiSystem::Collect(const Engine& engine, DrawList& list) {
    Walk walk;
    walk.list = &list;
    ForEachRootCanvas(engine, [&](Canvas& c) {
        walk.layer = DrawList::kUiLayer + c.sortingOrder;
        walk.Visit(c.gameObject(), ScreenRect(), {1, 1}, false, {});
    });
}

void UiSystem::Layout(const Engine& engine) {
    DrawList scratch;
    Collect(engine, scratch);
}

GameObject* UiSystem::Raycast(const Engine& engine, Vector2 position) {
    Walk walk;
    walk.hitTest = true;
    walk.point = position;
    GameObject* top = nullptr;
    ForEachRootCanvas(engine, [&](Canvas& c) {
        // Cleared for each canvas, so one without a hit leaves the result of those below it
        // standing.
        walk.hit = nullptr;
        walk.Visit(c.gameObject(), ScreenRect(), {1, 1}, false, {});
        if (walk.hit)
            top = walk.hit;  // later canvases draw above earlier ones
    });
    return top;
}

void UiSystem::Install(Engine& engine) {
    Engine* e = &engine;
    engine.input().SetRaycaster([e](Vector2 p) { return Raycast(*e, p); });
}

}  // namespace engine
