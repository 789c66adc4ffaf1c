// The pause request of the platform (Escape on desktop, Back on phones), delivered to the
// listeners of every active PauseAction in the frame's event phase.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/render/InstanceList.h"
#include "platform/ui/EventList.h"

#include <vector>

namespace engine {

class Engine;

class PauseAction : public Component {
  public:
    ~PauseAction() override;

    EventList onPause;
    // The same bound in content (scene files name it onPause); called after the code listeners.
    std::vector<MethodCall> pauseCalls;

    template <class V>
    void fields(V& v) {
        v("onPause", pauseCalls);
    }

    // Called by the backend in the event phase; true when some action listened. While a modal
    // element covers the game (ModalLayer) the request goes to it instead.
    static bool Trigger(const Engine& engine);

  private:
    friend class InstanceList<PauseAction>;
    InstanceList<PauseAction> instances_{this};
};

}  // namespace engine
