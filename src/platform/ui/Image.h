// A user-interface picture filling its rectangle; with no sprite it is a solid rectangle of its
// colour (panels, bars, the flat lane pads).
#pragma once

#include "platform/render/AssetField.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Graphic.h"

#include <memory>

namespace engine {

class Image : public Graphic {
  public:
    AssetField<Sprite> sprite;
    bool preserveAspect = false;  // fit the sprite inside the rectangle instead of stretching

    ~Image() override;

    template <class V>
    void fields(V& v) {
        v("sprite", sprite.AsAsset());
        v("color", color);
        v("raycastTarget", raycastTarget);
        v("preserveAspect", preserveAspect);
    }
};

}  // namespace engine
