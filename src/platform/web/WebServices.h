// The browser's outside services: the desktop's set (house ads drawn by the game, attribution
// and analytics in the data folder, push messages through the inbox folder, which the page can
// feed) with the device facts read from the browser, vibration through its vibration call and
// the screen kept on through its wake lock.
#pragma once

#include "platform/services/Services.h"

namespace services::web {

// Language, time zone, memory, screen and the user agent (as the device's model and system),
// each asked of the browser afresh.
std::shared_ptr<DeviceInfo> BrowserDeviceInfo(std::string applicationId,
                                              std::string applicationVersion);
// navigator.vibrate where the browser has it; nothing where it has not.
std::shared_ptr<Vibration> BrowserVibration();

// The desktop set of `desktop`, with the browser's device facts, vibration and wake lock put in.
ServiceSet WebServices(ServiceSet desktop);

}  // namespace services::web
