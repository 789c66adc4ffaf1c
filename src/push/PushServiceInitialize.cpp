// Starting push messaging after its dependency check, and tying its tokens and messages to the
// telemetry client.
#include "push/PushServiceInitialize.h"

#include "platform/fields.h"
#include "platform/log.h"
#include "platform/services.h"
#include "platform/time.h"
#include "push/Notification.h"
#include "telemetry/AccountManager.h"
#include "telemetry/CSRecords.h"
#include "telemetry/NetManager.h"

namespace push {

GAME_REGISTER_COMPONENT(PushServiceInitialize);

namespace {

// A connection manager that does not exist (not made yet, or gone with the app) is not online;
// asking must not make one.
bool TelemetryOnline() {
    telemetry::NetManager* net = telemetry::NetManager::Existing();
    return net && net->IsOnline();
}

}  // namespace

void PushServiceInitialize::Awake() {
    VSDK_PersistentSingleton::Awake();
    // A copy the base is sending away still asks; its answer finds it gone and does nothing.
    engine::Ref<PushServiceInitialize> self(this);
    services::push().CheckAndFixDependencies([self](services::DependencyStatus status) {
        PushServiceInitialize* me = self.get();
        if (!me)
            return;
        me->dependencyStatus = status;
        if (status == services::DependencyStatus::Available) {
            me->InitializePushService();
        } else {
            engine::Log::Error("Could not resolve all PushService dependencies: {}",
                               services::DependencyStatusName(status));
        }
    });
}

void PushServiceInitialize::InitializePushService() {
    engine::Ref<PushServiceInitialize> self(this);
    vsdk::Notification::OnTokenReceived = [self](const std::string& token) {
        // Gone with the app: the token is not stored this run, and the service hands it over
        // again at the next start.
        if (PushServiceInitialize* me = self.get())
            me->StartRoutine(me->WaitServerOnlineToUpdate(token));
    };
    vsdk::Notification::OnMessageReceived = [](const services::PushMessage& message) {
        ReportMessage(message);
    };
    vsdk::Notification::Initialize(services::device().language(), vsdk::TimeZone::Local());
}

engine::Routine PushServiceInitialize::WaitServerOnlineToUpdate(std::string token) {
    while (!TelemetryOnline())
        co_await engine::NextFrame();
    telemetry::AccountManager& account = telemetry::AccountManager::Instance();
    account.FcmToken(token);
    services::analytics().SetUserProperty("code", std::to_string(account.Code()));
}

void PushServiceInitialize::ReportMessage(const services::PushMessage& message) {
    // Not reported later either: the server hears only of messages it can be told about now.
    if (!TelemetryOnline())
        return;
    std::string clicked = "None";
    if (message.notification && message.notification->clickAction)
        clicked = *message.notification->clickAction;
    bool gameRunning = engine::Time::realtimeSinceStartup() - vsdk::Notification::InitTime() >
                       kGameRunningAfterSeconds;
    telemetry::CSFCMReceivedLog(message.messageId, clicked, gameRunning).Send(false);
}

}  // namespace push
