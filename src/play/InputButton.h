// A lane button: a pointer going down or up on it invokes its bound events.
#pragma once

#include "platform/input.h"
#include "platform/scene.h"

#include <functional>

namespace play {

class InputButton : public engine::Component,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler {
  public:
    std::function<void()> onDown;
    std::function<void()> onUp;

    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;
};

}  // namespace play
