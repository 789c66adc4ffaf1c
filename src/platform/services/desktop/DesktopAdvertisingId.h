// Desktops have no advertising identifier: the query reports that it is not supported.
#pragma once

#include "platform/services/AdvertisingId.h"

namespace services::desktop {

class DesktopAdvertisingId final : public AdvertisingId {
  public:
    bool Request(Answer) override { return false; }
};

}  // namespace services::desktop
