// The practice choice.
#include "play/Practice.h"

namespace play {

// Accepts only a rate exactly equal to an entry of kRates; Clear returns to an ordinary run.
bool Practice::Choose(float rate) {
    for (float allowed : kRates) {
        if (rate == allowed) {
            chosen_ = true;
            rate_ = rate;
            return true;
        }
    }
    return false;
}

void Practice::Clear() {
    chosen_ = false;
    rate_ = 1.0f;
}

}  // namespace play
