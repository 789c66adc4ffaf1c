// Delivery of pointer events to the handlers of the element under the pointer.
#include "platform/engine/PointerInput.h"

#include "platform/engine/GameObject.h"

#include <algorithm>

namespace engine {
namespace {

// The first object from `from` up its parents with a handler of type H gets the event.
template <class H, class F>
GameObject* Deliver(GameObject* from, F&& call) {
    for (Transform* t = from ? from->transform() : nullptr; t; t = t->parent()) {
        GameObject* go = t->gameObject();
        bool handled = false;
        for (const auto& c : go->components()) {
            if (!c->isActiveAndEnabled())
                continue;
            if (auto* h = dynamic_cast<H*>(c.get())) {
                call(*h);
                handled = true;
            }
        }
        if (handled)
            return go;
    }
    return nullptr;
}

}  // namespace

const Ref<GameObject>* PointerInput::Pressed(int pointerId) const {
    for (const auto& [id, ref] : pressed_) {
        if (id == pointerId)
            return &ref;
    }
    return nullptr;
}

GameObject* PointerInput::Hit(const PointerEvent& e) const {
    if (e.target)
        return e.target.get();
    return raycaster_ ? raycaster_(e.position) : nullptr;
}

void PointerInput::Dispatch() {
    dispatching_.swap(queue_);
    queue_.clear();
    for (const PointerEvent& e : dispatching_) {
        PointerEventData data{e.pointerId, e.phase, e.position, nullptr};
        switch (e.phase) {
            case PointerPhase::Down: {
                GameObject* hit = Hit(e);
                data.target = hit;
                GameObject* handler = Deliver<IPointerDownHandler>(
                    hit, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
                // The finger belongs to what it went down on, handled or not, until it lifts.
                Ref<GameObject> owner(handler ? handler : hit);
                auto it = std::find_if(pressed_.begin(), pressed_.end(),
                                       [&](const auto& p) { return p.first == e.pointerId; });
                if (it != pressed_.end()) {
                    it->second = owner;
                } else {
                    pressed_.emplace_back(e.pointerId, owner);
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
                                       [&](const auto& p) { return p.first == e.pointerId; });
                if (it == pressed_.end())
                    break;
                GameObject* down = it->second.get();
                pressed_.erase(it);
                if (!down)
                    break;  // destroyed while held
                data.target = down;
                Deliver<IPointerUpHandler>(down,
                                           [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
                GameObject* over = Hit(e);
                bool same = over && over->transform()->IsChildOf(down->transform());
                if (e.target || same) {
                    Deliver<IPointerClickHandler>(
                        down, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
                }
                break;
            }
        }
    }
    dispatching_.clear();
}

void PointerInput::CancelAll() {
    for (auto& [id, ref] : pressed_) {
        if (GameObject* down = ref.get()) {
            PointerEventData data{id, PointerPhase::Up, {}, down};
            Deliver<IPointerUpHandler>(down, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
        }
    }
    pressed_.clear();
}

}  // namespace engine
