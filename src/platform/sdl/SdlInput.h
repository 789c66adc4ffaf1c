// Turns SDL events into the engine's pointer events: the mouse, its wheel and where it hovers
// (until it leaves the window or the picture), every finger (each tracked to the element it went
// down on), keys bound to elements pressing them like fingers,
// Escape and Back as the pause request, F12 as the screenshot key, Ctrl+Q and closing the window
// as the quit request, focus loss lifting everything still held.
#pragma once

#include "platform/engine/Object.h"
#include "platform/engine/PointerInput.h"
#include "platform/render/Letterbox.h"

#include <SDL.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace engine {

class Engine;
class GameObject;

class SdlInput {
  public:
    static constexpr int kMousePointer = 0;
    static constexpr int kFirstFingerPointer = 1;
    static constexpr int kFirstKeyPointer = 1000;  // plus the key's scancode

    explicit SdlInput(Engine& engine) : engine_(engine) {}

    void SetLetterbox(const Letterbox& box) { box_ = box; }
    // Queues what the event means; flags below say what the app itself must do.
    void Handle(const SDL_Event& event);
    // Queues an up for every pointer and key still held (focus lost, app paused).
    void ReleaseAll();
    // Before the events of a frame are handled: the engine's real time that frame will have and
    // SDL's tick count now, so each event is stamped with when it happened on the engine's clock.
    void SetFrameClock(double realtime, uint32_t ticksNow) {
        frameRealtime_ = realtime;
        frameTicks_ = ticksNow;
    }

    bool quitRequested = false;
    bool screenshotRequested = false;
    bool pauseRequested = false;
    bool fullscreenToggleRequested = false;  // F11, or Alt+Enter

  private:
    struct Finger {
        SDL_FingerID id;
        int pointer;
    };
    struct HeldKey {
        SDL_Scancode code;
        Ref<GameObject> target;
    };

    void PointerDown(int pointer, Vector2 window);
    void PointerMove(int pointer, Vector2 window);
    void PointerUp(int pointer, Vector2 window);
    void KeyDown(SDL_Scancode code);
    void KeyUp(SDL_Scancode code);
    GameObject* BoundElement(SDL_Scancode code) const;
    Vector2 FingerWindowPosition(const SDL_TouchFingerEvent& f) const;
    // The event being handled, on the engine's real-time clock (not a number before the first
    // SetFrameClock, and for the ups that ReleaseAll makes up).
    double EventTime() const;
    PointerEvent Stamped(PointerEvent e) const {
        e.time = EventTime();
        return e;
    }

    Engine& engine_;
    Letterbox box_;
    bool mouseDown_ = false;
    std::vector<Finger> fingers_;
    std::vector<HeldKey> keys_;
    double frameRealtime_ = std::numeric_limits<double>::quiet_NaN();
    uint32_t frameTicks_ = 0;
    uint32_t eventTicks_ = 0;
    bool handling_ = false;
};

}  // namespace engine
