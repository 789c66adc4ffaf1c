// What the push tests share: the telemetry fixture (own data folder, scripted services, headless
// engine, the peers) with the topics module's run forgotten around each test and each restart.
#pragma once

#include "push/Notification.h"
#include "push/PushServiceInitialize.h"
#include "telemetry/TelemetryTestSupport.h"

#include <optional>
#include <string>

namespace push_test {

using namespace telemetry_test;
using services::DeviceLanguage;
using services::fake::Reply;
using vsdk::Notification;

class PushTest : public TelemetryTest {
  protected:
    void SetUp() override {
        Notification::Reset();
        TelemetryTest::SetUp();
    }
    void TearDown() override {
        // What this test wrote but never saved belongs to its data folder, which goes now.
        QuitGame();
        engine::PreferenceStore::Reload();
        TelemetryTest::TearDown();
        Notification::Reset();
    }

    // Quits and starts the app again: only what is on disk (the preference store) carries over.
    void RestartPushApp() {
        QuitGame();
        RestartApp();
        Notification::Reset();
        StartGame();
    }

    // Frames without waiting on the network.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            runner_->RunFrame();
    }

    // The pair a previous run stored (none: the key is absent).
    static void StorePair(const std::optional<std::string>& code, std::optional<int> hours) {
        if (code)
            engine::PreferenceStore::SetString("Notification.LanguageCode", *code);
        else
            engine::PreferenceStore::DeleteKey("Notification.LanguageCode");
        if (hours)
            engine::PreferenceStore::SetInt("Notification.TimeZoneHours", *hours);
        else
            engine::PreferenceStore::DeleteKey("Notification.TimeZoneHours");
    }

    push::PushServiceInitialize* AddBootstrap(const char* name = "PushServiceInitialize") {
        return engine_->CreateObject(name)->AddComponent<push::PushServiceInitialize>();
    }

    static services::PushMessage Message(std::string id,
                                         std::optional<services::PushNotification> n = {},
                                         std::map<std::string, std::string> data = {}) {
        return {std::move(id), std::move(n), std::move(data)};
    }
};

}  // namespace push_test
