// Scripted stand-ins for every outside service, for tests: each records what it was asked and
// answers as its script says, through the same main-thread queue the real services use.
#pragma once

#include "platform/services/Services.h"
#include "platform/services/fake/ScriptedReply.h"

#include <memory>
#include <string>
#include <vector>

namespace services::fake {

class FakeVibration final : public Vibration {
  public:
    void Vibrate(int milliseconds) override { calls.push_back(milliseconds); }
    std::vector<int> calls;
};

class FakeAdvertisingId final : public AdvertisingId {
  public:
    bool supported = true;
    std::string id = "00000000-fake-4000-8000-000000000001";
    bool trackingEnabled = true;
    std::string failure = "advertising id unavailable";
    ReplyScript script;
    // Answers scripted never to come; a test can check that nothing waits on them.
    int unanswered = 0;

    bool Request(Answer answer) override;
};

class FakeDeviceInfo final : public DeviceInfo {
  public:
    std::string appId = "com.rhythmgame.test";
    std::string appVersion = "1.2.3";
    std::string name = "Test Device";
    std::string model = "Fake Model 1";
    std::string os = "FakeOS 1.0";
    int memoryMegabytes = 4096;
    DeviceLanguage lang = DeviceLanguage::English;
    RuntimePlatform runtime = RuntimePlatform::Android;
    Clock::time_point clock = Clock::time_point{std::chrono::seconds{1'800'000'000}};
    int offsetMinutes = 0;

    std::string applicationId() const override { return appId; }
    std::string applicationVersion() const override { return appVersion; }
    std::string deviceName() const override { return name; }
    std::string deviceModel() const override { return model; }
    std::string operatingSystem() const override { return os; }
    int systemMemoryMegabytes() const override { return memoryMegabytes; }
    DeviceLanguage language() const override { return lang; }
    RuntimePlatform platform() const override { return runtime; }
    Clock::time_point now() const override { return clock; }
    int utcOffsetMinutes(Clock::time_point) const override { return offsetMinutes; }
};

// Installs a fresh fake of every service for the scope of a test and puts back what was there.
class ScopedFakeServices {
  public:
    ScopedFakeServices();
    ~ScopedFakeServices();
    ScopedFakeServices(const ScopedFakeServices&) = delete;
    ScopedFakeServices& operator=(const ScopedFakeServices&) = delete;

    std::shared_ptr<FakeVibration> vibration = std::make_shared<FakeVibration>();
    std::shared_ptr<FakeDeviceInfo> device = std::make_shared<FakeDeviceInfo>();
    std::shared_ptr<FakeAdvertisingId> advertisingId = std::make_shared<FakeAdvertisingId>();

  private:
    ServiceSet previous_;
};

}  // namespace services::fake
