// The platform's advertising-identifier query.
#pragma once

#include <functional>
#include <string>

namespace services {

class AdvertisingId {
  public:
    // Called once, on the frame-loop thread. `error` is empty when the query succeeded.
    using Answer = std::function<void(const std::string& advertisingId, bool trackingEnabled,
                                      const std::string& error)>;

    virtual ~AdvertisingId() = default;
    // False when the platform has no such query: the answer never comes. Otherwise the answer
    // arrives in a later frame (or, on a platform that never answers, not at all).
    virtual bool Request(Answer answer) = 0;
};

}  // namespace services
