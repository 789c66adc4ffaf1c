// A scrolling list: its rectangle is the viewport (children are clipped to it) and `content` moves
// under a dragging pointer, keeps gliding with inertia after release and springs back when pulled
// past either end. The mouse wheel over it flicks it the same way.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/PointerInput.h"
#include "platform/ui/RectTransform.h"

#include <cstdint>

namespace engine {

class ScrollRect : public Component,
                   public IPointerPressWatcher,
                   public IPointerMoveHandler,
                   public IScrollHandler {
  public:
    ~ScrollRect() override;

    Ref<RectTransform> content;
    bool vertical = true;
    bool horizontal = false;
    bool inertia = true;
    float decelerationRate = 0.135f;  // share of the speed left after one second of gliding
    float elasticity = 0.1f;          // seconds to spring most of the way back
    float dragThreshold = 12;         // design px a pointer moves before it counts as scrolling
    float wheelStep = 80;             // design px one wheel notch scrolls

    Vector2 velocity() const { return velocity_; }
    bool dragging() const { return dragPointer_ != kNone; }
    // True when that pointer has moved the list far enough that it no longer clicks what it went
    // down on.
    bool Scrolled(int pointerId) const { return scrolledPointer_ == pointerId && scrolled_; }
    void StopMovement() { velocity_ = {}; }

    // Every press inside the list, on a row (a button) or on the list itself, starts afresh: what
    // an earlier press scrolled says nothing about this one.
    void OnPressStarted(const PointerEventData& e) override;
    void OnPressEnded(const PointerEventData& e) override;
    void OnPointerMove(const PointerEventData& e) override;
    // A notch is a flick that glides wheelStep design px (at once without inertia).
    void OnScroll(const PointerEventData& e) override;

    template <class V>
    void fields(V& v) {
        v("content", content);
        v("vertical", vertical);
        v("horizontal", horizontal);
        v("inertia", inertia);
        v("decelerationRate", decelerationRate);
        v("elasticity", elasticity);
        v("dragThreshold", dragThreshold);
        v("wheelStep", wheelStep);
    }

  protected:
    void OnDisable() override;
    void Update() override;

  private:
    static constexpr int kNone = INT32_MIN;
    void Begin(const PointerEventData& e);
    void Release();
    // How far content must move to be back inside the viewport (zero when it is).
    Vector2 Overshoot() const;
    void MoveContent(Vector2 designDelta);

    int dragPointer_ = kNone;
    int scrolledPointer_ = kNone;
    bool scrolled_ = false;
    Vector2 startPosition_;
    Vector2 lastPosition_;
    Vector2 velocity_;
    Vector2 frameDelta_;
};

}  // namespace engine
