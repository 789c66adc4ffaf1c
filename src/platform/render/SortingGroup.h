// Draws every renderer below its object as one unit at the group's sorting layer and order, so a
// character's parts or a note's head and trail never interleave with other objects.
#pragma once

#include "platform/engine/Component.h"
#include "platform/render/InstanceList.h"

namespace engine {

class SortingGroup : public Component {
  public:
    int sortingLayer = 0;  // higher layers draw above lower ones
    int sortingOrder = 0;  // within a layer, a lower order draws below

    ~SortingGroup() override;

    template <class V>
    void fields(V& v) {
        v("sortingLayer", sortingLayer);
        v("sortingOrder", sortingOrder);
    }

    static const std::vector<SortingGroup*>& All() { return InstanceList<SortingGroup>::All(); }
    uint32_t serial() const { return instances_.serial(); }

  private:
    friend class InstanceList<SortingGroup>;
    InstanceList<SortingGroup> instances_{this};
};

}  // namespace engine
