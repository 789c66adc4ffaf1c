// Pressable elements.
#include "platform/ui/Button.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/ScrollRect.h"

namespace engine {

GAME_REGISTER_COMPONENT(Button);

Button::~Button() = default;

namespace {
void InvokeAll(const std::vector<MethodCall>& calls) {
    for (const MethodCall& call : calls)
        call.Invoke();
}
}  // namespace

void Button::Awake() {
    if (!targetGraphic)
        targetGraphic = Ref<Graphic>(gameObject()->GetComponent<Graphic>());
    ApplyTint();
}

void Button::OnDisable() {
    // Pointers still held are owned by the input system and will lift later; the look must not
    // stay pressed while the button is hidden.
    pressedCount_ = 0;
    hovered_ = false;
    ApplyTint();
}

void Button::LateUpdate() {
    // Interactable may change from game code at any time; keep the look in step before drawing.
    ApplyTint();
}

void Button::ApplyTint() {
    if (Graphic* g = targetGraphic.get())
        g->tint = !interactable ? disabledTint
                  : isPressed() ? pressedTint
                  : hovered_    ? hoverTint
                                : normalTint;
}

void Button::OnPointerDown(const PointerEventData&) {
    if (!interactable)
        return;
    ++pressedCount_;
    ApplyTint();
    onDown.Invoke();
    InvokeAll(downCalls);
}

void Button::OnPointerUp(const PointerEventData&) {
    if (pressedCount_ == 0)
        return;  // went down while not interactable
    --pressedCount_;
    ApplyTint();
    onUp.Invoke();
    InvokeAll(upCalls);
}

void Button::OnPointerEnter(const PointerEventData&) {
    hovered_ = true;
    ApplyTint();
}

void Button::OnPointerExit(const PointerEventData&) {
    hovered_ = false;
    ApplyTint();
}

void Button::OnPointerClick(const PointerEventData& e) {
    if (!interactable)
        return;
    if (ScrollRect* list = gameObject()->GetComponentInParent<ScrollRect>();
        list && list->Scrolled(e.pointerId))
        return;
    onClick.Invoke();
    InvokeAll(clickCalls);
}

}  // namespace engine
