// The persistent component that brings up push messaging when the app starts: after the push
// service's dependency check it sets the notification relays and starts the topics; tokens go
// into the telemetry identity once a telemetry session exists, and every message received while
// online is reported to the telemetry server.
#pragma once

#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/services/PushMessaging.h"
#include "vsdk/VSDK_PersistentSingleton.h"

#include <string>

namespace push {

class PushServiceInitialize : public vsdk::VSDK_PersistentSingleton<PushServiceInitialize> {
  public:
    // A message counts as arriving while the game runs once the topics have been up this long.
    static constexpr float kGameRunningAfterSeconds = 10.0f;

    // The result of the last dependency check.
    services::DependencyStatus dependencyStatus = services::DependencyStatus::UnavailableOther;

  protected:
    void Awake() override;

  private:
    void InitializePushService();
    engine::Routine WaitServerOnlineToUpdate(std::string token);
    static void ReportMessage(const services::PushMessage& message);
};

}  // namespace push
