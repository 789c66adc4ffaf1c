// Pointer events (fingers, mouse, and keys standing in for fingers), delivered to the component
// handlers of the element each pointer went down on, in the frame's event phase.
#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

#include <functional>
#include <utility>
#include <vector>

namespace engine {

class GameObject;

enum class PointerPhase { Down, Up, Move };

struct PointerEventData {
    int pointerId = 0;
    PointerPhase phase = PointerPhase::Down;
    Vector2 position;              // screen pixels, origin bottom left
    GameObject* target = nullptr;  // the element the pointer went down on
};

class IPointerDownHandler {
  public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
  public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
// Up over the same element the pointer went down on.
class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
// Movement of a pointer that is down, delivered to the element it went down on.
class IPointerMoveHandler {
  public:
    virtual ~IPointerMoveHandler() = default;
    virtual void OnPointerMove(const PointerEventData& e) = 0;
};

struct PointerEvent {
    int pointerId = 0;
    PointerPhase phase = PointerPhase::Down;
    Vector2 position;
    // When set, the event goes to this element without hit testing (keys pressing lane buttons,
    // scripted test input).
    Ref<GameObject> target;
};

class PointerInput {
  public:
    // Finds the element under a screen position; set by the user-interface layer.
    using Raycaster = std::function<GameObject*(Vector2)>;
    void SetRaycaster(Raycaster r) { raycaster_ = std::move(r); }

    // Queued from any backend on the main thread; delivered in the next event phase.
    void Queue(const PointerEvent& e) { queue_.push_back(e); }
    void Dispatch();
    bool IsDown(int pointerId) const { return Pressed(pointerId) != nullptr; }
    // Lifts every pointer (focus lost, app paused).
    void CancelAll();

  private:
    GameObject* Hit(const PointerEvent& e) const;
    const Ref<GameObject>* Pressed(int pointerId) const;

    Raycaster raycaster_;
    std::vector<PointerEvent> queue_;
    std::vector<PointerEvent> dispatching_;
    // The pointers that are down and what each went down on. A handful at most, so a flat list:
    // pressing and lifting a finger allocates nothing once it has grown.
    std::vector<std::pair<int, Ref<GameObject>>> pressed_;
};

}  // namespace engine
