// The half-beat routine of the demo.
#include "app/DemoPulse.h"

#include "platform/fields.h"

namespace app {

GAME_REGISTER_COMPONENT(DemoPulse);

void DemoPulse::Start() {
    StartRoutine(Beat());
}

engine::Routine DemoPulse::Beat() {
    for (;;) {
        co_await engine::WaitSeconds(interval);
        ++beats;
        engine::Ref<engine::GameObject> marker;
        if (!markers.empty())
            marker = markers[static_cast<size_t>(beats) % markers.size()];
        if (marker)
            marker->transform()->SetLocalScale({popScale, popScale, 1});
        co_await engine::NextFrame();
        // Read again: the marker may have gone during the frame.
        if (marker)
            marker->transform()->SetLocalScale({1, 1, 1});
    }
}

}  // namespace app
