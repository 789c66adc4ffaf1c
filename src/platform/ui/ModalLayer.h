// An element that takes the whole screen's input while it shows (a house ad over the game): only
// the key bindings inside it press, and the platform's pause request (Escape, a phone's Back) goes
// to it instead of the game's pause actions. Touches are kept from the game by the element
// itself, a canvas above the others with a backdrop that takes pointers.
#pragma once

#include <functional>

namespace engine {

class Engine;
class GameObject;

class ModalLayer {
  public:
    // The newest modal of an engine is the one in charge; `onBack` (may be empty) receives the
    // pause request. A root that is destroyed stops being modal by itself.
    static void Push(GameObject* root, std::function<void()> onBack);
    static void Remove(GameObject* root);
    // The modal in charge in `engine`, or null.
    static GameObject* Top(const Engine& engine);
    // Hands the pause request to the modal in charge; false when there is none.
    static bool Back(const Engine& engine);
};

}  // namespace engine
