// What play sets on a drawn sprite (sprite, colour, drawn size, enabled, sorting order), as
// components the renderer reads. Kept to the fields play writes.
#pragma once

#include "platform/fields.h"
#include "platform/scene.h"

#include <memory>
#include <string>

namespace play {

struct Sprite {
    std::string name;
};
using SpritePtr = std::shared_ptr<const Sprite>;

// A sprite renderer in sized draw mode; the component's enabled flag is the renderer's.
class SpriteView : public engine::Component {
  public:
    SpritePtr sprite;
    engine::Color color;
    engine::Vector2 size{1, 1};
    int sortingOrder = 0;

    template <class V>
    void fields(V& v) {
        v("color", color);
        v("size", size);
        v("sortingOrder", sortingOrder);
    }
};

// Draws an object and its children as one layer.
class SortingGroupView : public engine::Component {
  public:
    int sortingOrder = 0;

    template <class V>
    void fields(V& v) {
        v("sortingOrder", sortingOrder);
    }
};

}  // namespace play
