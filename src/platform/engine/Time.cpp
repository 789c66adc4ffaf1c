// Advancing frame time, and the static view of the current engine's clock.
#include "platform/engine/Time.h"

#include "platform/engine/Engine.h"

#include <algorithm>

namespace engine {

void TimeState::Advance(double realDelta) {
    // A negative delta counts as an empty frame: both clocks stand still, but frameCount still
    // rises.
    if (realDelta < 0)
        realDelta = 0;
    realtime += realDelta;
    unscaledDeltaTime =
        static_cast<float>(std::min(realDelta, static_cast<double>(kMaximumDeltaTime)));
    // Scaling follows the clamp, so a 2 s gap at timeScale 2 gives about 0.667, above
    // kMaximumDeltaTime.
    deltaTime = holds > 0 ? 0.0f : unscaledDeltaTime * timeScale;
    time += deltaTime;
    ++frameCount;
}

namespace Time {
namespace {
// Looked up on every call, so a current engine must exist first.
TimeState& T() {
    return Engine::Current()->time();
}
}  // namespace
float deltaTime() {
    return T().deltaTime;
}
float unscaledDeltaTime() {
    return T().unscaledDeltaTime;
}
float timeScale() {
    return T().timeScale;
}
// Takes effect at the next Advance; this frame's deltaTime is already computed.
void SetTimeScale(float scale) {
    T().timeScale = scale < 0 ? 0 : scale;
}
float time() {
    // Float loses fine steps as the total grows; timeAsDouble keeps them.
    return static_cast<float>(T().time);
}
float realtimeSinceStartup() {
    return static_cast<float>(T().realtime);
}
double timeAsDouble() {
    return T().time;
}
double realtimeAsDouble() {
    return T().realtime;
}
int64_t frameCount() {
    return T().frameCount;
}
}  // namespace Time

}  // namespace engine
