// The analytics service: properties of the player that the analytics backend attaches to
// everything it records about them.
#pragma once

#include <string>

namespace services {

class Analytics {
  public:
    virtual ~Analytics() = default;
    // Sets (or replaces) one property; frame-loop thread.
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
};

}  // namespace services
