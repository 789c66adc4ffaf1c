// Delivery of pointer events to the handlers of the element under the pointer.
#include "platform/engine/PointerInput.h"

#include "platform/engine/GameObject.h"

#include <algorithm>

namespace engine {
namespace {

// The first object from `from` up its parents with a handler of type H gets the event.
template <class H, class F>
GameObject* Deliver(GameObject* from, F&& call) {
    // A null start skips the loop and returns null, so callers can pass a hit that found nothing.
    for (Transform* t = from ? from->transform() : nullptr; t; t = t->parent()) {
        GameObject* go = t->gameObject();
        bool handled = false;
        for (const auto& c : go->components()) {
            // A disabled handler counts as absent, so the event goes on to the parents.
            if (!c->isActiveAndEnabled())
                continue;
            if (auto* h = dynamic_cast<H*>(c.get())) {
                call(*h);
                // No early exit here: every active handler of type H on this object gets the
                // event, and only then does the climb stop.
                handled = true;
            }
        }
        if (handled)
            return go;
    }
    return nullptr;
}

}  // namespace

// Null means the pointer is not down. A non-null result can still hold an empty reference, when
// the press began over nothing or its element was destroyed. It points into pressed_, so don't
// keep it across a call that may change that list.
const Ref<GameObject>* PointerInput::Pressed(int pointerId) const {
    for (const Press& p : pressed_) {
        if (p.pointerId == pointerId)
            return &p.owner;
    }
    return nullptr;
}

PointerInput::Press* PointerInput::Find(int pointerId) {
    for (Press& p : pressed_) {
        if (p.pointerId == pointerId)
            return &p;
    }
    return nullptr;
}

void PointerInput::EndPress(const Press& p, const PointerEventData& data) {
    if (GameObject* w = p.watcher.get())
        Deliver<IPointerPressWatcher>(w, [&](IPointerPressWatcher& h) { h.OnPressEnded(data); });
}

// A target that has been destroyed reads as false, so such an event falls back to hit testing.
GameObject* PointerInput::Hit(const PointerEvent& e) const {
    if (e.target)
        return e.target.get();
    return raycaster_ ? raycaster_(e.position) : nullptr;
}

void PointerInput::Dispatch() {
    dispatching_.swap(queue_);
    queue_.clear();
    if (hoverQueued_ || !dispatching_.empty() || !scrolls_.empty())
        hoverRecheck_ = kHoverRecheckFrames;
    for (const PointerEvent& e : dispatching_) {
        PointerEventData data{e.pointerId, e.phase, e.position, nullptr, {}, e.time};
        deliveringTime_ = e.time;
        switch (e.phase) {
            case PointerPhase::Down: {
                GameObject* hit = Hit(e);
                data.target = hit;
                // A second down of a pointer still down ends its first press.
                if (Press* old = Find(e.pointerId)) {
                    Press ended = *old;
                    old->watcher = {};
                    EndPress(ended, data);
                }
                GameObject* watcher = Deliver<IPointerPressWatcher>(
                    hit, [&](IPointerPressWatcher& h) { h.OnPressStarted(data); });
                GameObject* handler = Deliver<IPointerDownHandler>(
                    hit, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
                // The finger belongs to what it went down on, handled or not, until it lifts.
                Press press{e.pointerId, Ref<GameObject>(handler ? handler : hit),
                            Ref<GameObject>(watcher)};
                if (Press* p = Find(e.pointerId)) {
                    *p = press;
                } else {
                    pressed_.push_back(press);
                }
                break;
            }
            case PointerPhase::Move: {
                const Ref<GameObject>* owner = Pressed(e.pointerId);
                if (!owner || !*owner)
                    break;
                data.target = owner->get();
                Deliver<IPointerMoveHandler>(
                    data.target, [&](IPointerMoveHandler& h) { h.OnPointerMove(data); });
                break;
            }
            case PointerPhase::Up: {
                auto it = std::find_if(pressed_.begin(), pressed_.end(),
                                       [&](const Press& p) { return p.pointerId == e.pointerId; });
                if (it == pressed_.end())
                    break;
                Press press = *it;
                pressed_.erase(it);
                GameObject* down = press.owner.get();
                data.target = down;
                if (down) {  // else destroyed while held
                    Deliver<IPointerUpHandler>(down,
                                               [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
                    GameObject* over = Hit(e);
                    bool same = over && over->transform()->IsChildOf(down->transform());
                    if (e.target || same) {
                        Deliver<IPointerClickHandler>(
                            down, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
                    }
                }
                EndPress(press, data);
                break;
            }
            case PointerPhase::Scroll:
                break;  // queued apart, below
        }
    }
    dispatching_.clear();
    deliveringTime_ = std::numeric_limits<double>::quiet_NaN();
    scrolling_.swap(scrolls_);
    scrolls_.clear();
    for (const Scroll& s : scrolling_) {
        GameObject* over = raycaster_ ? raycaster_(s.position) : nullptr;
        PointerEventData data{0, PointerPhase::Scroll, s.position, over, s.notches};
        Deliver<IScrollHandler>(over, [&](IScrollHandler& h) { h.OnScroll(data); });
    }
    scrolling_.clear();
    UpdateHover();
}

void PointerInput::UpdateHover() {
    GameObject* was = hovered_.get();
    // What the mouse was over may have gone (a closed panel, a new scene) without it moving.
    const bool gone = was && !was->activeInHierarchy();
    const bool recheck = hoverRecheck_ > 0 && hoverInside_;
    if (hoverRecheck_ > 0)
        --hoverRecheck_;
    if (!hoverQueued_ && !gone && !recheck)
        return;
    hoverQueued_ = false;
    GameObject* over = hoverInside_ && raycaster_ ? raycaster_(hoverPosition_) : nullptr;
    // The element that answers the enter is the first up the parents with a handler.
    GameObject* next = nullptr;
    for (Transform* t = over ? over->transform() : nullptr; t && !next; t = t->parent()) {
        for (const auto& c : t->gameObject()->components()) {
            if (c->isActiveAndEnabled() && dynamic_cast<IPointerEnterHandler*>(c.get())) {
                next = t->gameObject();
                break;
            }
        }
    }
    if (next == was && !gone)
        return;
    PointerEventData data{0, PointerPhase::Move, hoverPosition_, was, {}};
    hovered_ = {};
    if (was)
        Deliver<IPointerExitHandler>(was, [&](IPointerExitHandler& h) { h.OnPointerExit(data); });
    if (next) {
        hovered_ = Ref<GameObject>(next);
        data.target = next;
        Deliver<IPointerEnterHandler>(next,
                                      [&](IPointerEnterHandler& h) { h.OnPointerEnter(data); });
    }
}

void PointerInput::CancelAll() {
    // Taken first: a handler may press again.
    std::vector<Press> lifted;
    lifted.swap(pressed_);
    for (const Press& p : lifted) {
        // A cancelled press gets its up but no click, and the position is left at (0, 0), so up
        // handlers must not read it as a real place.
        PointerEventData data{p.pointerId, PointerPhase::Up, {}, p.owner.get(), {}};
        if (GameObject* down = p.owner.get())
            Deliver<IPointerUpHandler>(down, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
        EndPress(p, data);
    }
    // If a handler did press again, the new presses stay and the old buffer is dropped.
    if (pressed_.empty()) {
        lifted.clear();
        pressed_.swap(lifted);  // keeps the room already grown
    }
}

}  // namespace engine
