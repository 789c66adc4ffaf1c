// The desktop's outside services: what a Linux build has in place of a phone's.
#pragma once

#include "platform/services/Services.h"
#include "platform/services/desktop/DesktopPushMessaging.h"

#include <optional>
#include <string>

namespace services::desktop {

struct DesktopOptions {
    std::string applicationId = "com.rhythmgame.app";
    std::string applicationVersion = GAME_APP_VERSION_TEXT;
    // None: the push settings (pushInbox, pushToasts, pushDependencyStatus) decide.
    std::optional<DesktopPushOptions> push;
};

// The push service's options as the settings give them.
DesktopPushOptions PushOptionsFromSettings();

// The desktop set: facts read from the system, a vibrator that only counts, no advertising id,
// random identifiers, house ads (with the fill and delay of the settings), attribution events
// in a file of the data folder, a Java bridge that always fails, push messages from an inbox
// folder, and analytics written to a file.
ServiceSet DesktopServices(const DesktopOptions& options = {});

}  // namespace services::desktop
