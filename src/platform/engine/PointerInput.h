// Pointer events (fingers, mouse, and keys standing in for fingers), delivered to the component
// handlers of the element each pointer went down on, in the frame's event phase; the mouse
// wheel, delivered to the element under the mouse; and the element the mouse hovers over.
#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class GameObject;

enum class PointerPhase { Down, Up, Move, Scroll };  // Scroll: QueueScroll only

struct PointerEventData {
    int pointerId = 0;
    PointerPhase phase = PointerPhase::Down;
    Vector2 position;              // screen pixels, origin bottom left
    GameObject* target = nullptr;  // the element the pointer went down on (Scroll: is over)
    Vector2 scrollDelta;           // Scroll: wheel notches, y > 0 away from the player
    double time = std::numeric_limits<double>::quiet_NaN();  // see PointerEvent::time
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

// The mouse came over this element (or something inside it), or left it. Only a mouse hovers:
// fingers and keys never enter or exit. The first object up the parents with a handler gets it.
class IPointerEnterHandler {
  public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEventData& e) = 0;
};
class IPointerExitHandler {
  public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEventData& e) = 0;
};

// Every press that starts on this element or anything inside it, whoever handles the press
// itself: a scrolling list learns of a finger that went down on one of its rows. Started comes
// before the element's down handlers; ended after its up and click handlers, so a click still
// sees what the press did.
class IPointerPressWatcher {
  public:
    virtual ~IPointerPressWatcher() = default;
    virtual void OnPressStarted(const PointerEventData& e) = 0;
    virtual void OnPressEnded(const PointerEventData& e) = 0;
};
// The mouse wheel over this element or anything inside it.
class IScrollHandler {
  public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(const PointerEventData& e) = 0;
};

struct PointerEvent {
    int pointerId = 0;
    PointerPhase phase = PointerPhase::Down;
    Vector2 position;
    // When set, the event goes to this element without hit testing (keys pressing lane buttons,
    // scripted test input).
    Ref<GameObject> target;
    // When the platform saw it, in seconds on the engine's real-time clock (TimeState::realtime);
    // not a number when the backend does not stamp its events.
    double time = std::numeric_limits<double>::quiet_NaN();
};

class PointerInput {
  public:
    // Finds the element under a screen position; set by the user-interface layer.
    using Raycaster = std::function<GameObject*(Vector2)>;
    void SetRaycaster(Raycaster r) { raycaster_ = std::move(r); }

    // Queued from any backend on the main thread; delivered in the next event phase.
    void Queue(const PointerEvent& e) { queue_.push_back(e); }
    // The mouse wheel at a screen position, in notches (y > 0 away from the player); delivered
    // in the next event phase after the pointer events, to the element under the position.
    void QueueScroll(Vector2 position, Vector2 notches) { scrolls_.push_back({position, notches}); }
    // The mouse is at a screen position, button down or not (a backend reports every motion of
    // a real mouse here; touch never hovers). In the next event phase, after the pointer events
    // and the wheel, the element under the last position reported gets an enter and the one it
    // leaves an exit. For a while after the mouse moved, turned the wheel or pressed, what is
    // under it is looked at again each frame: a list sliding on, a panel opening under it.
    void QueueHover(Vector2 position) {
        hoverQueued_ = true;
        hoverInside_ = true;
        hoverPosition_ = position;
    }
    // The mouse left the window or the picture, or the window lost it: nothing is hovered.
    void QueueHoverLeave() {
        hoverQueued_ = true;
        hoverInside_ = false;
    }
    // Frames after the last mouse event in which the hover is looked at again (two seconds at
    // 60 frames a second; a still mouse costs nothing after that).
    static constexpr int kHoverRecheckFrames = 120;
    // What the mouse hovers over now (the object whose handler took the enter), or null.
    GameObject* hovered() const { return hovered_.get(); }
    void Dispatch();
    bool IsDown(int pointerId) const { return Pressed(pointerId) != nullptr; }
    // Lifts every pointer (focus lost, app paused).
    void CancelAll();
    // The stamp (PointerEvent::time) of the event being delivered now; not a number outside a
    // delivery or for an event without one. Lets a handler bound by name learn when its press
    // happened.
    double deliveringTime() const { return deliveringTime_; }

    // "Press a key": the next key pressed goes by name to `capture` (once) instead of pressing
    // what it is bound to. The backend offers each new key press with OfferKey, which is true
    // when a capture took it. Ctrl+Q still quits.
    using KeyCapture = std::function<void(const std::string& keyName)>;
    void CaptureNextKey(KeyCapture capture) { keyCapture_ = std::move(capture); }
    void CancelKeyCapture() { keyCapture_ = nullptr; }
    bool capturingKey() const { return static_cast<bool>(keyCapture_); }
    bool OfferKey(const std::string& keyName) {
        if (!keyCapture_)
            return false;
        KeyCapture capture = std::move(keyCapture_);
        keyCapture_ = nullptr;
        capture(keyName);
        return true;
    }

  private:
    GameObject* Hit(const PointerEvent& e) const;
    const Ref<GameObject>* Pressed(int pointerId) const;

    Raycaster raycaster_;
    KeyCapture keyCapture_;
    struct Scroll {
        Vector2 position;
        Vector2 notches;
    };
    std::vector<PointerEvent> queue_;
    std::vector<PointerEvent> dispatching_;
    std::vector<Scroll> scrolls_;
    std::vector<Scroll> scrolling_;
    double deliveringTime_ = std::numeric_limits<double>::quiet_NaN();
    struct Press {
        int pointerId;
        Ref<GameObject> owner;    // what took the down, or what it went down on
        Ref<GameObject> watcher;  // the nearest press watcher around it, if any
    };
    Press* Find(int pointerId);
    void EndPress(const Press& p, const PointerEventData& data);
    void UpdateHover();

    // The mouse's hover: where it was last reported, whether it is over the window, and what
    // took its enter (kept to send the exit to, even when the pointer no longer hits it).
    bool hoverQueued_ = false;
    bool hoverInside_ = false;
    Vector2 hoverPosition_;
    int hoverRecheck_ = 0;  // frames left
    Ref<GameObject> hovered_;

    // The pointers that are down and what each went down on. A handful at most, so a flat list:
    // pressing and lifting a finger allocates nothing once it has grown.
    std::vector<Press> pressed_;
};

}  // namespace engine
