// The beat pulse of a scene object.
#include "play/BeatZoom.h"

#include "platform/time.h"

namespace play {

GAME_REGISTER_COMPONENT(BeatZoom);

void BeatZoom::Start() {
    tempScale = transform()->localScale();
}

void BeatZoom::Beat(bool inOut) {
    if (!gameObject()->activeInHierarchy())
        return;
    Zoom(inOut ? 0.0f : zoomOut);
}

void BeatZoom::Zoom(float zoom) {
    if (oldZoom)
        StopRoutine(oldZoom);
    oldZoom = StartRoutine(CamZoom(zoom));
}

engine::Routine BeatZoom::CamZoom(float zoom) {
    const engine::Vector3 newScale = tempScale * (1 + zoom);
    // Exact comparison on purpose: the pulse ends when it lands, or is replaced by the next tick.
    while (transform()->localScale().x != newScale.x) {
        float f = engine::Mathf::Clamp01(engine::Time::deltaTime() * 8);
        transform()->SetLocalScale(engine::Vector3::Lerp(transform()->localScale(), newScale, f));
        co_await engine::NextFrame();
    }
}

}  // namespace play
