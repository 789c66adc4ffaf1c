// Lane button events.
#include "play/InputButton.h"

namespace play {

GAME_REGISTER_COMPONENT(InputButton);

void InputButton::OnPointerDown(const engine::PointerEventData&) {
    for (const engine::MethodCall& call : onDown)
        call.Invoke();
}

void InputButton::OnPointerUp(const engine::PointerEventData&) {
    for (const engine::MethodCall& call : onUp)
        call.Invoke();
}

}  // namespace play
