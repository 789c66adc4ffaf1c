// Builds the desktop's set of outside services.
#include "platform/services/desktop/DesktopServices.h"

#include "platform/services/desktop/DesktopAdvertisingId.h"
#include "platform/services/desktop/DesktopDeviceInfo.h"
#include "platform/services/desktop/DesktopVibration.h"

namespace services::desktop {

ServiceSet DesktopServices(const DesktopOptions& options) {
    ServiceSet set;
    set.vibration = std::make_shared<DesktopVibration>();
    set.device =
        std::make_shared<DesktopDeviceInfo>(options.applicationId, options.applicationVersion);
    set.advertisingId = std::make_shared<DesktopAdvertisingId>();
    return set;
}

}  // namespace services::desktop
