// Turns SDL events into the engine's pointer events: the mouse and its wheel, every finger (each
// tracked to the element it went down on), keys bound to elements pressing them like fingers,
// Escape and Back as the pause request, F12 as the screenshot key, Ctrl+Q and closing the window
// as the quit request, focus loss lifting everything still held.
#pragma once

#include "platform/engine/Object.h"
#include "platform/render/Letterbox.h"

#include <SDL.h>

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

    bool quitRequested = false;
    bool screenshotRequested = false;
    bool pauseRequested = false;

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

    Engine& engine_;
    Letterbox box_;
    bool mouseDown_ = false;
    std::vector<Finger> fingers_;
    std::vector<HeldKey> keys_;
};

}  // namespace engine
