// The sleeping frame limiter on a made-up clock: no vsync caps frames at the display's rate, a
// claimed vsync that paces frames is left alone, and one that does not is found out and capped.
#include "platform/sdl/FrameLimiter.h"

#include <gtest/gtest.h>

using engine::FrameLimiter;

namespace {

// Runs `frames` frames that each take `work` seconds, sleeping as told; returns the frames per
// second the loop reached over the last half.
double Loop(FrameLimiter& limiter, int frames, double work, double vsyncPeriod = 0) {
    double now = 0, halfway = 0;
    for (int f = 0; f < frames; ++f) {
        if (f == frames / 2)
            halfway = now;
        now += work;
        if (vsyncPeriod > 0)  // presenting waits for the next refresh
            now = (static_cast<int64_t>(now / vsyncPeriod) + 1) * vsyncPeriod;
        now += limiter.AfterFrame(now);
    }
    return (frames - frames / 2) / (now - halfway);
}

TEST(FrameLimiterTest, WithoutVsyncFramesAreCappedAtTheDisplaysRate) {
    const struct {
        double period;
        double work;
    } cases[] = {{1.0 / 60, 0.002}, {1.0 / 60, 0.0001}, {1.0 / 144, 0.001}, {1.0 / 30, 0.01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(1 / c.period);
        FrameLimiter limiter(c.period, false);
        EXPECT_TRUE(limiter.limiting());
        EXPECT_NEAR(Loop(limiter, 600, c.work), 1 / c.period, 0.5);
    }
    // A machine too slow for the rate is never made slower.
    FrameLimiter slow(1.0 / 60, false);
    EXPECT_NEAR(Loop(slow, 600, 0.025), 40, 0.5);
}

TEST(FrameLimiterTest, AClaimedVsyncIsTrustedOnlyWhileItPacesFrames) {
    FrameLimiter paced(1.0 / 60, true);
    double now = 0;
    for (int f = 0; f < 3 * FrameLimiter::kWatchedFrames; ++f) {
        now = (f + 1) / 60.0;
        EXPECT_EQ(paced.AfterFrame(now), 0) << "frame " << f;
    }
    EXPECT_FALSE(paced.limiting());

    // A virtual display claims vsync and returns at once: caught after the watched frames.
    FrameLimiter unpaced(1.0 / 60, true);
    EXPECT_FALSE(unpaced.limiting());
    EXPECT_NEAR(Loop(unpaced, 600, 0.001), 60, 0.5);
    EXPECT_TRUE(unpaced.limiting());

    // A 144 Hz display told as 144 Hz keeps its rate.
    FrameLimiter fast(1.0 / 144, true);
    EXPECT_NEAR(Loop(fast, 600, 0.001, 1.0 / 144), 144, 0.5);
    EXPECT_FALSE(fast.limiting());
}

}  // namespace
