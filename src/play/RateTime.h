// The play-time factor shared by the chart player and the hand-backs it starts on the pool.
#pragma once

namespace play {

struct RateTime {
    float rate = 1;  // 1 while playing, 0 while paused
};

}  // namespace play
