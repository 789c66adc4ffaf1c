// Where game code finds the outside services: one implementation of each interface, installed
// by the app at start (the desktop set, later a phone's) or by a test (the scripted fakes).
// Until something is installed each service is a quiet stand-in: no vibration, no advertising
// id, unknown device facts, random identifiers, no ads, attribution events dropped, no Java, a
// push service whose dependency check reports it unavailable, analytics that record nothing,
// a screen that sleeps as it would.
#pragma once

#include "platform/services/AdMediation.h"
#include "platform/services/AdvertisingId.h"
#include "platform/services/Analytics.h"
#include "platform/services/Attribution.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/JavaBridge.h"
#include "platform/services/MainThreadQueue.h"
#include "platform/services/PushMessaging.h"
#include "platform/services/ScreenWake.h"
#include "platform/services/Uuid.h"
#include "platform/services/Vibration.h"

#include <memory>

namespace engine {
class Engine;
}

namespace services {

// One implementation of each service. An empty slot keeps the stand-in.
struct ServiceSet {
    std::shared_ptr<Vibration> vibration;
    std::shared_ptr<DeviceInfo> device;
    std::shared_ptr<AdvertisingId> advertisingId;
    std::shared_ptr<UuidSource> uuids;
    std::shared_ptr<AdMediation> adMediation;
    std::shared_ptr<Attribution> attribution;
    std::shared_ptr<JavaBridge> javaBridge;
    std::shared_ptr<PushMessaging> push;
    std::shared_ptr<Analytics> analytics;
    std::shared_ptr<ScreenWake> screenWake;
};

Vibration& vibration();
DeviceInfo& device();
AdvertisingId& advertisingId();
UuidSource& uuids();
AdMediation& adMediation();
Attribution& attribution();
JavaBridge& javaBridge();
PushMessaging& push();
Analytics& analytics();
ScreenWake& screenWake();

// Answers of every service travel through this queue to the frame-loop thread.
MainThreadQueue& mainThread();

// Replaces the installed set and returns the one it replaced (tests put it back).
ServiceSet Install(ServiceSet set);
// The installed set, for a test that wants to keep some services and swap others.
ServiceSet Installed();

// Drains the answer queue once per frame, after pointer events, on `engine`. Returns the hook's id
// so a caller can take it off again (engine.RemoveFrameHook).
uint64_t AttachTo(engine::Engine& engine);

}  // namespace services
