// A lane button: a pointer going down or up on it invokes its bound events.
#pragma once

#include "platform/fields.h"
#include "platform/input.h"
#include "platform/scene.h"

#include <vector>

namespace play {

class InputButton : public engine::Component,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler {
  public:
    // Scene settings: the calls bound to the button, e.g. ArrowInput.TouchDown(lane).
    std::vector<engine::MethodCall> onDown;
    std::vector<engine::MethodCall> onUp;

    template <class V>
    void fields(V& v) {
        v("onDown", onDown);
        v("onUp", onUp);
    }

    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;
};

}  // namespace play
