// Builds the desktop's set of outside services.
#include "platform/services/desktop/DesktopServices.h"

#include "platform/engine/Settings.h"
#include "platform/services/desktop/DesktopAdMediation.h"
#include "platform/services/desktop/DesktopAdvertisingId.h"
#include "platform/services/desktop/DesktopAnalytics.h"
#include "platform/services/desktop/DesktopAttribution.h"
#include "platform/services/desktop/DesktopDeviceInfo.h"
#include "platform/services/desktop/DesktopJavaBridge.h"
#include "platform/services/desktop/DesktopScreenWake.h"
#include "platform/services/desktop/DesktopUuids.h"
#include "platform/services/desktop/DesktopVibration.h"

namespace services::desktop {

// Puts the desktop's services together into one ServiceSet, each service a newly made object held
// by a shared pointer, so the sets of two calls share none of them. The device info and the push
// service are built from values passed in; the others take no arguments. PushOptionsFromSettings
// reads the push settings at the moment of the call, and DesktopServices turns to it just when the
// caller's options hold no push options.
DesktopPushOptions PushOptionsFromSettings() {
    DesktopPushOptions push;
    push.inbox = engine::settings::pushInbox.Get();
    push.toasts = engine::settings::pushToasts.Get();
    // The table allows only the status names, so this always finds one.
    if (auto status = DependencyStatusFromName(engine::settings::pushDependencyStatus.Get()))
        push.dependencyStatus = *status;
    return push;
}

ServiceSet DesktopServices(const DesktopOptions& options) {
    ServiceSet set;
    set.vibration = std::make_shared<DesktopVibration>();
    set.screenWake = std::make_shared<DesktopScreenWake>();
    set.device =
        std::make_shared<DesktopDeviceInfo>(options.applicationId, options.applicationVersion);
    set.advertisingId = std::make_shared<DesktopAdvertisingId>();
    set.uuids = std::make_shared<DesktopUuids>();
    set.adMediation = std::make_shared<DesktopAdMediation>();
    set.attribution = std::make_shared<DesktopAttribution>();
    set.javaBridge = std::make_shared<DesktopJavaBridge>();
    set.push = std::make_shared<DesktopPushMessaging>(options.push ? *options.push
                                                                   : PushOptionsFromSettings());
    set.analytics = std::make_shared<DesktopAnalytics>();
    return set;
}

}  // namespace services::desktop
