// The song's judgement tallies.
#include "play/PlayStats.h"

#include <algorithm>
#include <cmath>

namespace play {

void PlayStats::Step(PressState grade, int combo) {
    ++steps_[GradeIndex(grade)];
    longestCombo_ = std::max(longestCombo_, combo);
}

void PlayStats::Tap(float errorMs) {
    ++taps_;
    errorSum_ += errorMs;
    errorSquares_ += static_cast<double>(errorMs) * errorMs;
    recent_[recentNext_] = errorMs;
    recentNext_ = (recentNext_ + 1) % kRecent;
    recentCount_ = std::min(recentCount_ + 1, kRecent);
}

int PlayStats::steps(PressState grade) const {
    return steps_[GradeIndex(grade)];
}

double PlayStats::meanError() const {
    return taps_ > 0 ? errorSum_ / taps_ : 0.0;
}

double PlayStats::errorSpread() const {
    if (taps_ < 2)
        return 0.0;
    // Mean of squares minus squared mean: errors 10 and -10 give 200 / 2 - 0, so 10.
    const double mean = meanError();
    // Never below zero, whatever the rounding of the sums.
    return std::sqrt(std::max(0.0, errorSquares_ / taps_ - mean * mean));
}

float PlayStats::recent(size_t i) const {
    if (i >= recentCount_)
        return 0;
    // Adding kRecent first keeps the unsigned subtraction from wrapping.
    const size_t oldest = (recentNext_ + kRecent - recentCount_) % kRecent;
    return recent_[(oldest + i) % kRecent];
}

}  // namespace play
