// The root of a screen-space user interface: its rectangle is the whole design resolution, and it
// draws above the world, canvases with a higher sorting order above lower ones.
#pragma once

#include "platform/engine/Component.h"
#include "platform/render/InstanceList.h"

#include <vector>

namespace engine {

class Canvas : public Component {
  public:
    int sortingOrder = 0;

    ~Canvas() override;

    template <class V>
    void fields(V& v) {
        v("sortingOrder", sortingOrder);
    }

    static const std::vector<Canvas*>& All() { return InstanceList<Canvas>::All(); }
    uint32_t serial() const { return instances_.serial(); }

  private:
    friend class InstanceList<Canvas>;
    InstanceList<Canvas> instances_{this};
};

}  // namespace engine
