// The desktop window already keeps the screensaver off while it is open: the asks are recorded,
// so a test or a debug overlay can see them.
#pragma once

#include "platform/services/ScreenWake.h"

namespace services::desktop {

class DesktopScreenWake final : public ScreenWake {
  public:
    void KeepScreenOn(bool on) override { on_ = on; }
    bool on() const { return on_; }

  private:
    bool on_ = false;
};

}  // namespace services::desktop
