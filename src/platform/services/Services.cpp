// The installed services and their quiet stand-ins.
#include "platform/services/Services.h"

#include "platform/engine/Engine.h"

namespace services {

namespace {

class NoVibration final : public Vibration {
  public:
    void Vibrate(int) override {}
};

class NoAdvertisingId final : public AdvertisingId {
  public:
    bool Request(Answer) override { return false; }
};

class UnknownDevice final : public DeviceInfo {
  public:
    std::string applicationId() const override { return ""; }
    std::string applicationVersion() const override { return ""; }
    std::string deviceName() const override { return ""; }
    std::string deviceModel() const override { return ""; }
    std::string operatingSystem() const override { return ""; }
    int systemMemoryMegabytes() const override { return 0; }
    DeviceLanguage language() const override { return DeviceLanguage::Unknown; }
    RuntimePlatform platform() const override { return RuntimePlatform::LinuxDesktop; }
    Clock::time_point now() const override { return Clock::now(); }
    int utcOffsetMinutes(Clock::time_point) const override { return 0; }
};

struct Registry {
    ServiceSet installed;
    NoVibration noVibration;
    NoAdvertisingId noAdvertisingId;
    UnknownDevice unknownDevice;
    MainThreadQueue queue;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

Vibration& vibration() {
    Registry& r = registry();
    return r.installed.vibration ? *r.installed.vibration : r.noVibration;
}

DeviceInfo& device() {
    Registry& r = registry();
    return r.installed.device ? *r.installed.device : r.unknownDevice;
}

AdvertisingId& advertisingId() {
    Registry& r = registry();
    return r.installed.advertisingId ? *r.installed.advertisingId : r.noAdvertisingId;
}

MainThreadQueue& mainThread() {
    return registry().queue;
}

ServiceSet Install(ServiceSet set) {
    ServiceSet old = std::move(registry().installed);
    registry().installed = std::move(set);
    return old;
}

ServiceSet Installed() {
    return registry().installed;
}

uint64_t AttachTo(engine::Engine& engine) {
    return engine.AddFrameHook(engine::FramePhase::Events, [] { mainThread().Drain(); });
}

}  // namespace services
