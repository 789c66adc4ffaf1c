// What user-interface images and labels share: a colour, a tint that buttons drive, and whether
// pointers hit it.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {

class Graphic : public Component {
  public:
    Color color = Color::white();
    bool raycastTarget = true;

    // Multiplies `color` when drawn; a button sets it for its pressed and disabled looks so that
    // game code stays free to set `color`.
    Color tint = Color::white();
    Color drawnColor() const {
        return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a};
    }
};

}  // namespace engine
