// A pressable user-interface element: listeners for pointer down, up and click, a tint on its
// graphic while any pointer (finger, mouse or bound key) holds it, and another while the mouse
// hovers over it.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Object.h"
#include "platform/engine/PointerInput.h"
#include "platform/ui/EventList.h"
#include "platform/ui/Graphic.h"

#include <vector>

namespace engine {

class Button : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler,
               public IPointerEnterHandler,
               public IPointerExitHandler {
  public:
    ~Button() override;

    bool interactable = true;
    Ref<Graphic> targetGraphic;  // tinted; the object's own graphic when left empty
    Color normalTint = Color::white();
    Color hoverTint{0.86f, 0.9f, 1, 1};  // the mouse over it, nothing held; pressed wins
    Color pressedTint{0.7f, 0.7f, 0.7f, 1};
    Color disabledTint{0.5f, 0.5f, 0.5f, 0.6f};

    EventList onDown;
    EventList onUp;
    EventList onClick;  // up over the element it went down on, unless the pointer scrolled a list
    // The same events bound in content (scene files name them onDown, onUp and onClick); they
    // run after the code listeners.
    std::vector<MethodCall> downCalls;
    std::vector<MethodCall> upCalls;
    std::vector<MethodCall> clickCalls;

    bool isPressed() const { return pressedCount_ > 0; }
    int pressedCount() const { return pressedCount_; }
    bool isHovered() const { return hovered_; }

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData& e) override;
    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;

    template <class V>
    void fields(V& v) {
        v("interactable", interactable);
        v("targetGraphic", targetGraphic);
        v("normalTint", normalTint);
        v("hoverTint", hoverTint);
        v("pressedTint", pressedTint);
        v("disabledTint", disabledTint);
        v("onDown", downCalls);
        v("onUp", upCalls);
        v("onClick", clickCalls);
    }

  protected:
    void Awake() override;
    void OnDisable() override;
    void LateUpdate() override;

  private:
    void ApplyTint();
    int pressedCount_ = 0;
    bool hovered_ = false;
};

}  // namespace engine
