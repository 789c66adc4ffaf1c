// The user-interface pass: lays out every canvas (rect transforms and layouts, in child order),
// adds its images and labels to the draw list, and finds the element under a pointer.
#pragma once

#include "platform/engine/Math.h"
#include "platform/render/Rect.h"

namespace engine {

class Engine;
class GameObject;
class DrawList;

class UiSystem {
  public:
    // Lays out and adds every active canvas of `engine` to `list` (above the world).
    static void Collect(const Engine& engine, DrawList& list);
    // Lays out without drawing (before the first frame, in tests).
    static void Layout(const Engine& engine);
    // The topmost element under a design-pixel position whose graphic takes pointers, or null.
    // Elements clipped away by a scrolling list are not hit where they are hidden.
    static GameObject* Raycast(const Engine& engine, Vector2 position);
    // Installs Raycast as the engine's pointer hit test.
    static void Install(Engine& engine);
};

}  // namespace engine
