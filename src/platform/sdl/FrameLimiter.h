// Pacing of the desktop frame loop when the display does not pace it: a limiter that sleeps each
// frame to the display's refresh period, engaged when there is no vsync, or when vsync is claimed
// but frames still come faster than the display could show them (virtual displays, software
// renderers).
#pragma once

namespace engine {

class FrameLimiter {
  public:
    // `period`: seconds per frame at the display's refresh rate. `vsyncClaimed`: the renderer
    // says it waits for the display; the limiter then only watches until frames prove otherwise.
    FrameLimiter(double period, bool vsyncClaimed);

    // Called once a frame has been presented, with the clock's time now in seconds; returns the
    // seconds to sleep before starting the next frame.
    double AfterFrame(double now);

    bool limiting() const { return limiting_; }
    double period() const { return period_; }

    // Frames watched before trusting or distrusting a claimed vsync.
    static constexpr int kWatchedFrames = 60;

  private:
    double period_;
    bool limiting_;
    bool watching_;
    int watched_ = 0;
    double watchStart_ = -1;
    double next_ = -1;  // when the next frame may start
};

}  // namespace engine
