// The sleeping frame limiter's arithmetic, apart from any clock so it can be checked exactly.
#include "platform/sdl/FrameLimiter.h"

#include <algorithm>

namespace engine {

FrameLimiter::FrameLimiter(double period, bool vsyncClaimed)
    : period_(period > 0 ? period : 1.0 / 60.0),
      limiting_(!vsyncClaimed),
      watching_(vsyncClaimed) {}

double FrameLimiter::AfterFrame(double now) {
    if (watching_) {
        if (watchStart_ < 0)
            watchStart_ = now;
        if (++watched_ == kWatchedFrames) {
            watching_ = false;
            // A display that waits for its refresh cannot show frames much faster than it; a
            // quarter's margin keeps a fast monitor (or a slow first frame) from tipping it.
            double average = (now - watchStart_) / (kWatchedFrames - 1);
            limiting_ = average < period_ * 0.75;
        }
    }
    if (!limiting_)
        return 0;
    // Deadlines a period apart, so that sleeping late once is made up by the next frame; a
    // frame that ran long starts the count again instead of hurrying the ones after it.
    next_ = next_ < 0 ? now + period_ : next_ + period_;
    if (next_ < now)
        next_ = now;
    return std::max(0.0, next_ - now);
}

}  // namespace engine
