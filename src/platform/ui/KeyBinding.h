// Keyboard keys that press this element as a finger would: each key held sends one pointer down
// to the element, its release one pointer up, in the same frame phase as touches. Key names are
// the usual ones: "D", "F", "Left", "Space", ...
#pragma once

#include "platform/engine/Component.h"
#include "platform/render/InstanceList.h"

#include <string>
#include <vector>

namespace engine {

class KeyBinding : public Component {
  public:
    std::vector<std::string> keys;

    ~KeyBinding() override;

    template <class V>
    void fields(V& v) {
        v("keys", keys);
    }

    static const std::vector<KeyBinding*>& All() { return InstanceList<KeyBinding>::All(); }
    uint32_t serial() const { return instances_.serial(); }

  private:
    friend class InstanceList<KeyBinding>;
    InstanceList<KeyBinding> instances_{this};
};

}  // namespace engine
