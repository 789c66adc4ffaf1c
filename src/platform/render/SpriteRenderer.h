// Draws a sprite at its object's transform in world space, tinted, in sorting order.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/render/AssetField.h"
#include "platform/render/InstanceList.h"
#include "platform/render/Sprite.h"

#include <memory>

namespace engine {

enum class SpriteDrawMode {
    Simple,  // the sprite's own size (pixels ÷ pixels per unit), times the transform's scale
    Sized,   // stretched to `size` world units, times the transform's scale
};

class SpriteRenderer : public Component {
  public:
    AssetField<Sprite> sprite;     // none draws nothing
    Color color = Color::white();  // multiplies the sprite's pixels, alpha included
    SpriteDrawMode drawMode = SpriteDrawMode::Simple;
    Vector2 size{1, 1};  // drawn size in Sized mode
    bool flipX = false;
    bool flipY = false;
    int sortingLayer = 0;  // higher layers draw above lower ones
    int sortingOrder = 0;  // within a layer, a lower order draws below

    ~SpriteRenderer() override;

    // World units before the transform's scale.
    Vector2 drawnSize() const;

    template <class V>
    void fields(V& v) {
        v("sprite", sprite.AsAsset());
        v("color", color);
        v("drawMode", drawMode);
        v("size", size);
        v("flipX", flipX);
        v("flipY", flipY);
        v("sortingLayer", sortingLayer);
        v("sortingOrder", sortingOrder);
    }

    static const std::vector<SpriteRenderer*>& All() { return InstanceList<SpriteRenderer>::All(); }
    uint32_t serial() const { return instances_.serial(); }

  private:
    friend class InstanceList<SpriteRenderer>;
    InstanceList<SpriteRenderer> instances_{this};
};

}  // namespace engine
