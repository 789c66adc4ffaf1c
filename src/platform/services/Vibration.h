// The device's vibrator. How (or whether, on a device without one) it vibrates is the
// platform's own matter: callers only ask.
#pragma once

namespace services {

class Vibration {
  public:
    virtual ~Vibration() = default;
    virtual void Vibrate(int milliseconds) = 0;
};

}  // namespace services
