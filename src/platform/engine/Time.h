// Frame time: scaled and real clocks, advanced once at the start of every frame.
#pragma once

#include <cstdint>

namespace engine {

class TimeState {
  public:
    // A hitch (a breakpoint, a slow load, the app coming back from the background) never turns
    // into one huge step: the delta fed to game time is clamped to this many seconds. Real time
    // since start still advances by the whole gap.
    static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;

    void Advance(double realDelta);

    double time = 0;      // scaled game time since start, seconds
    double realtime = 0;  // real time since start, seconds
    float deltaTime = 0;  // scaled, clamped delta of this frame
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    int64_t frameCount = 0;
    // While above zero the game is held (Engine::HoldGame): scaled time stands still whatever
    // the time scale says.
    int holds = 0;
};

// Game-facing view of the current engine's time.
namespace Time {
float deltaTime();
float unscaledDeltaTime();
float timeScale();
void SetTimeScale(float scale);
float time();                  // time since start, scaled
float realtimeSinceStartup();  // real time since start
double timeAsDouble();
double realtimeAsDouble();
int64_t frameCount();
}  // namespace Time

}  // namespace engine
