// Dragging, gliding and springing back of scrolling lists.
#include "platform/ui/ScrollRect.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

#include <cmath>

namespace engine {

GAME_REGISTER_COMPONENT(ScrollRect);

ScrollRect::~ScrollRect() = default;

void ScrollRect::OnPressStarted(const PointerEventData& e) {
    // A second finger on a list another finger is dragging leaves the drag alone.
    if (dragPointer_ != kNone && dragPointer_ != e.pointerId &&
        engine().input().IsDown(dragPointer_))
        return;
    Begin(e);
}

void ScrollRect::OnPressEnded(const PointerEventData& e) {
    if (e.pointerId == dragPointer_)
        Release();
}

void ScrollRect::OnScroll(const PointerEventData& e) {
    if (dragPointer_ != kNone)
        return;  // the finger holding the list wins
    // Wheel away from the player shows what is above: the content moves down, as under a finger
    // dragged down. A list that scrolls sideways only takes the usual up-down wheel sideways.
    Vector2 notches = e.scrollDelta;
    if (horizontal && !vertical && notches.x == 0)
        notches.x = -notches.y;
    Vector2 move{horizontal ? -notches.x * wheelStep : 0, vertical ? -notches.y * wheelStep : 0};
    if (move.x == 0 && move.y == 0)
        return;
    if (!inertia || decelerationRate <= 0 || decelerationRate >= 1) {
        MoveContent(move);
        return;
    }
    // Gliding from speed v, slowing by decelerationRate a second, covers v / ln(1 / rate).
    velocity_ = velocity_ + move * std::log(1 / decelerationRate);
}

void ScrollRect::Begin(const PointerEventData& e) {
    dragPointer_ = e.pointerId;
    scrolledPointer_ = e.pointerId;
    scrolled_ = false;
    startPosition_ = lastPosition_ = e.position;
    velocity_ = {};
    frameDelta_ = {};
}

void ScrollRect::OnPointerMove(const PointerEventData& e) {
    if (dragPointer_ == kNone)
        Begin(e);  // went down while the list was inactive
    if (e.pointerId != dragPointer_)
        return;
    if (!scrolled_ && (e.position - startPosition_).magnitude() >= dragThreshold)
        scrolled_ = true;
    Vector2 delta = e.position - lastPosition_;
    lastPosition_ = e.position;
    if (!scrolled_)
        return;
    if (!horizontal)
        delta.x = 0;
    if (!vertical)
        delta.y = 0;
    // Past either end the list follows the finger at half speed, so the edge feels like rubber.
    Vector2 over = Overshoot();
    if (over.x != 0)
        delta.x *= 0.5f;
    if (over.y != 0)
        delta.y *= 0.5f;
    MoveContent(delta);
    frameDelta_ = frameDelta_ + delta;
}

void ScrollRect::OnDisable() {
    dragPointer_ = kNone;
    velocity_ = {};
}

void ScrollRect::Release() {
    dragPointer_ = kNone;
    if (!inertia)
        velocity_ = {};
}

void ScrollRect::MoveContent(Vector2 designDelta) {
    RectTransform* c = content.get();
    if (!c)
        return;
    Vector2 s = c->layoutScale();
    c->anchoredPosition = c->anchoredPosition + Vector2{s.x != 0 ? designDelta.x / s.x : 0,
                                                        s.y != 0 ? designDelta.y / s.y : 0};
}

Vector2 ScrollRect::Overshoot() const {
    RectTransform* c = content.get();
    auto* view = gameObject()->GetComponent<RectTransform>();
    if (!c || !view)
        return {};
    Rect cr = c->PredictRect();
    const Rect& vr = view->screenRect();
    Vector2 fix;
    if (vertical) {
        if (cr.height <= vr.height || cr.yMax() < vr.yMax())
            fix.y = vr.yMax() - cr.yMax();  // short content rests at the top
        else if (cr.y > vr.y)
            fix.y = vr.y - cr.y;
    }
    if (horizontal) {
        if (cr.width <= vr.width || cr.x > vr.x)
            fix.x = vr.x - cr.x;  // short content rests at the left
        else if (cr.xMax() < vr.xMax())
            fix.x = vr.xMax() - cr.xMax();
    }
    if (std::fabs(fix.x) < 0.01f)
        fix.x = 0;
    if (std::fabs(fix.y) < 0.01f)
        fix.y = 0;
    return fix;
}

void ScrollRect::Update() {
    float dt = Time::unscaledDeltaTime();
    if (dragPointer_ != kNone) {
        // A press lifted while the list was inactive never reaches us; the input system knows.
        if (!engine().input().IsDown(dragPointer_)) {
            Release();
        } else {
            if (dt > 0) {
                Vector2 now = frameDelta_ * (1 / dt);
                velocity_ = velocity_ + (now - velocity_) * 0.6f;  // smooth out jittery frames
            }
            frameDelta_ = {};
            return;
        }
    }
    if (dt <= 0)
        return;
    Vector2 over = Overshoot();
    if (over.x != 0 || over.y != 0) {
        // Spring back; gliding stops at the edge.
        float k = 1 - std::exp(-dt / (elasticity > 0.001f ? elasticity : 0.001f) * 2.3f);
        MoveContent(over * k);
        if (over.x != 0)
            velocity_.x = 0;
        if (over.y != 0)
            velocity_.y = 0;
        return;
    }
    if (velocity_.magnitude() < 1) {
        velocity_ = {};
        return;
    }
    MoveContent(velocity_ * dt);
    velocity_ = velocity_ * std::pow(decelerationRate, dt);
}

}  // namespace engine
