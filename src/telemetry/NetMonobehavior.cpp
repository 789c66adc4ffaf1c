// Starting the telemetry with the app, polling it each frame, flushing it on the way out.
#include "telemetry/NetMonobehavior.h"

#include "platform/fields.h"
#include "platform/log.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "telemetry/AccountManager.h"
#include "telemetry/NetManager.h"

namespace telemetry {

GAME_REGISTER_COMPONENT(NetMonobehavior);

NetMonobehavior::NetMonobehavior() : uri(engine::settings::telemetryUrl.Get()) {}

void NetMonobehavior::Start() {
    // A copy that the base has sent away never connects.
    if (!IsInstance())
        return;
    engine::Log::Info("Start Connect With: {}", uri);
    NetManager::Instance().Start(uri);
    // Network callbacks are delivered where the engine drains outside events: after pointer
    // events, before the updates that may read what they changed.
    pollHook_ = engine().AddFrameHook(engine::FramePhase::Events, [] {
        if (NetManager* net = NetManager::Existing())
            net->Poll();
    });
    services::advertisingId().Request(
        [](const std::string& advertisingId, bool, const std::string& error) {
            // A failed query says nothing about the device: it must not wipe the id it has.
            if (advertisingId.empty() && !error.empty() && AccountManager::Instance().DeviceId())
                return;
            AccountManager::Instance().DeviceId(advertisingId);
        });
}

void NetMonobehavior::OnDestroy() {
    if (!IsInstance())
        return;
    if (pollHook_ != 0)
        engine().RemoveFrameHook(pollHook_);
    pollHook_ = 0;
    if (NetManager* net = NetManager::Existing())
        net->FlushAndClose(kQuitFlushLimit);
}

}  // namespace telemetry
