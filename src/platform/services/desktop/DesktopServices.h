// The desktop's outside services: what a Linux build has in place of a phone's.
#pragma once

#include "platform/services/Services.h"

#include <string>

namespace services::desktop {

struct DesktopOptions {
    std::string applicationId = "com.rhythmgame.app";
    std::string applicationVersion = GAME_APP_VERSION_TEXT;
};

// The desktop set: facts read from the system, a vibrator that only counts, no advertising id.
ServiceSet DesktopServices(const DesktopOptions& options = {});

}  // namespace services::desktop
