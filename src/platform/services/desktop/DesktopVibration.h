// A desktop has no vibrator: vibrations are counted, so a test or a debug overlay can see them.
#pragma once

#include "platform/services/Vibration.h"

namespace services::desktop {

class DesktopVibration final : public Vibration {
  public:
    void Vibrate(int milliseconds) override {
        ++count_;
        lastMilliseconds_ = milliseconds;
    }
    int count() const { return count_; }
    int lastMilliseconds() const { return lastMilliseconds_; }

  private:
    int count_ = 0;
    int lastMilliseconds_ = 0;
};

}  // namespace services::desktop
