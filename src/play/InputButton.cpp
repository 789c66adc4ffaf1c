// Lane button events.
#include "play/InputButton.h"

namespace play {

void InputButton::OnPointerDown(const engine::PointerEventData&) {
    if (onDown)
        onDown();
}

void InputButton::OnPointerUp(const engine::PointerEventData&) {
    if (onUp)
        onUp();
}

}  // namespace play
