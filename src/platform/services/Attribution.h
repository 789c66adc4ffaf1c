// The attribution service: in-app events, each a name and a map of string values, that the
// maker's install-attribution partner counts.
#pragma once

#include <map>
#include <string>

namespace services {

class Attribution {
  public:
    virtual ~Attribution() = default;
    // Fire and forget: the service sends it when it can.
    virtual void TrackEvent(const std::string& name,
                            const std::map<std::string, std::string>& values) = 0;
};

}  // namespace services
