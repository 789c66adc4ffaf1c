// Turns the page's touch, mouse and key events into the engine's pointer events: every finger
// (each tracked to the element it went down on), the mouse and its wheel, keys bound to elements
// pressing them like fingers, Escape as the pause request; each stamped with the event's own
// time, so judging at the press's own moment works in the browser as on the desktop.
#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/render/Letterbox.h"

#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;

class WebInput {
  public:
    static constexpr int kMousePointer = 0;
    static constexpr int kFirstFingerPointer = 1;
    static constexpr int kFirstKeyPointer = 1000;  // plus the key's number below

    explicit WebInput(Engine& engine) : engine_(engine) {}
    ~WebInput();
    WebInput(const WebInput&) = delete;
    WebInput& operator=(const WebInput&) = delete;

    // Listens on the canvas (`target`, a CSS selector) and, for keys, on the window.
    void Listen(const char* target);
    // The picture in CSS pixels, as the page reports event positions.
    void SetLetterbox(const Letterbox& box) { box_ = box; }
    // Before the engine's frame: hands the events since the last frame to the engine, each at its
    // own time on the engine's clock, given the real time this frame will have and the page's
    // clock (milliseconds) now.
    void Deliver(double frameRealtime, double pageNowMs);
    // Queues an up for every pointer and key still held (the tab went to the background).
    void ReleaseAll();

    bool pauseRequested = false;

    // What the page's listeners record; public for the listeners only.
    enum class Kind { Down, Move, Up, Wheel, KeyDown, KeyUp };
    struct Raw {
        Kind kind;
        long id;  // finger identifier; the mouse is -1
        Vector2 at;
        Vector2 wheel;
        std::string key;  // the key's name, as the desktop names it ("D", "Left", "Escape")
        double timeMs;
    };
    void Record(Raw raw) { raw_.push_back(std::move(raw)); }
    // Whether events wait for the next Deliver.
    bool pending() const { return !raw_.empty(); }

  private:
    struct Finger {
        long id;
        int pointer;
    };
    struct HeldKey {
        std::string name;
        int number;
        Ref<GameObject> target;
    };

    void Handle(const Raw& raw, double time);
    GameObject* BoundElement(const std::string& name) const;
    void KeyUp(const std::string& name, double time);

    Engine& engine_;
    Letterbox box_;
    std::vector<Raw> raw_;
    std::vector<Finger> fingers_;
    std::vector<HeldKey> keys_;
    bool listening_ = false;
    std::string target_;
};

// The desktop's name of a key from the page's KeyboardEvent.code ("KeyD" → "D",
// "ArrowLeft" → "Left"); empty for a key the game has no name for.
std::string KeyNameOfCode(const std::string& code);

}  // namespace engine
