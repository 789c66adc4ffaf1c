// Keeping the screen on: asked for while a song plays, so a phone does not dim and lock in the
// middle of one. How (a wake lock, the window's own screensaver rule) is the platform's matter.
#pragma once

namespace services {

class ScreenWake {
  public:
    virtual ~ScreenWake() = default;
    // True: keep the screen on from now on; false: let it sleep as it would. Called on every
    // change of the play screen's state, so the same answer may come twice.
    virtual void KeepScreenOn(bool on) = 0;
};

}  // namespace services
