// Version-4 UUIDs on a desktop: random bytes from a generator seeded by the system's entropy.
#pragma once

#include "platform/services/Uuid.h"

namespace services::desktop {

class DesktopUuids final : public UuidSource {
  public:
    Uuid NewV4() override { return Uuid::NewRandomV4(); }
};

}  // namespace services::desktop
