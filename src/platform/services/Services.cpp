// The installed services and their quiet stand-ins.
#include "platform/services/Services.h"

#include "platform/engine/Engine.h"

namespace services {

namespace {

class NoVibration final : public Vibration {
  public:
    void Vibrate(int) override {}
};

class NoScreenWake final : public ScreenWake {
  public:
    void KeepScreenOn(bool) override {}
};

class NoAdvertisingId final : public AdvertisingId {
  public:
    // The false result is the whole reply: the answer callback is dropped without being called.
    bool Request(Answer) override { return false; }
};

class RandomUuids final : public UuidSource {
  public:
    Uuid NewV4() override { return Uuid::NewRandomV4(); }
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
    // Unlike the other facts here, this one has no unknown value: code that branches on the
    // platform takes the Linux desktop path until a real device service is installed.
    RuntimePlatform platform() const override { return RuntimePlatform::LinuxDesktop; }
    Clock::time_point now() const override { return Clock::now(); }
    // Paired with the real clock above, a zero offset makes local time equal to UTC.
    int utcOffsetMinutes(Clock::time_point) const override { return 0; }
};

// Nothing ever loads, so nothing ever shows: callers hear "not available" and no event comes.
class NoAdMediation final : public AdMediation {
  public:
    void Init(const std::string&) override {}
    void ValidateIntegration() override {}
    void LoadInterstitial() override {}
    bool IsInterstitialReady() override { return false; }
    void ShowInterstitial() override {}
    bool IsRewardedVideoAvailable() override { return false; }
    void ShowRewardedVideo() override {}
    void ShowOfferwall() override {}
    void SetOfferwallCustomParams(const std::map<std::string, std::string>&) override {}
    void SetClientSideCallbacks(bool) override {}
    void OnApplicationPause(bool) override {}
    void LoadBanner(BannerSize, BannerPosition) override {}
};

class NoAttribution final : public Attribution {
  public:
    void TrackEvent(const std::string&, const std::map<std::string, std::string>&) override {}
};

class NoJavaBridge final : public JavaBridge {
  public:
    // Instance 0 is returned together with an error text that names the class, so a caller can log
    // what it tried to create.
    Instance Create(const std::string& className, std::string& error) override {
        error = "no Java bridge is installed: cannot create " + className;
        return 0;
    }
    // The optional result is left untouched; callers must go by the false return and the error
    // text.
    bool CallStaticString(Instance, const std::string& method, std::optional<std::string>&,
                          std::string& error) override {
        error = "no Java bridge is installed: cannot call " + method;
        return false;
    }
    void Release(Instance) override {}
};

// No push service on this platform: the dependency check says so, and anything asked anyway
// fails the same way.
class NoPushMessaging final : public PushMessaging {
  public:
    void CheckAndFixDependencies(DependencyAnswer answer) override {
        // Posting instead of answering at once means the callback does not run inside the caller's
        // own call. The answer is moved into the closure because it has to outlive this function.
        mainThread().Post([answer = std::move(answer)] {
            if (answer)
                answer(DependencyStatus::UnavailableOther);
        });
    }
    // Both kinds of listener get id 0 and are not kept, so there is nothing for RemoveListener to
    // look up.
    ListenerId AddTokenListener(TokenListener) override { return 0; }
    ListenerId AddMessageListener(MessageListener) override { return 0; }
    void RemoveListener(ListenerId) override {}
    void Subscribe(const std::string&, TaskAnswer answer) override { Refuse(std::move(answer)); }
    void Unsubscribe(const std::string&, TaskAnswer answer) override { Refuse(std::move(answer)); }
    void RequestPermission(TaskAnswer answer) override { Refuse(std::move(answer)); }

  private:
    // Shared by the three requests that expect a task result. Each gets a failed result through
    // the queue, and an empty answer is accepted and skipped when its turn comes.
    static void Refuse(TaskAnswer answer) {
        mainThread().Post([answer = std::move(answer)] {
            if (answer)
                answer(TaskResult::Failed({TaskError::Service(PushErrorCode::ServiceUnavailable,
                                                              "no push service on this platform")}));
        });
    }
};

class NoAnalytics final : public Analytics {
  public:
    void SetUserProperty(const std::string&, const std::string&) override {}
};

struct Registry {
    // First, so it goes last: installed services may still post while they shut down.
    MainThreadQueue queue;
    ServiceSet installed;
    NoVibration noVibration;
    NoAdvertisingId noAdvertisingId;
    UnknownDevice unknownDevice;
    RandomUuids randomUuids;
    NoAdMediation noAdMediation;
    NoAttribution noAttribution;
    NoJavaBridge noJavaBridge;
    NoPushMessaging noPush;
    NoAnalytics noAnalytics;
    NoScreenWake noScreenWake;
};

Registry& registry() {
    // Built on first use, so a lookup made during static initialisation elsewhere still finds a
    // complete registry.
    static Registry r;
    return r;
}

}  // namespace

Vibration& vibration() {
    // The returned reference does not share ownership. It can dangle once Install replaces the set
    // and the last shared pointer to the service is dropped, so look the service up again rather
    // than storing it.
    Registry& r = registry();
    return r.installed.vibration ? *r.installed.vibration : r.noVibration;
}

ScreenWake& screenWake() {
    Registry& r = registry();
    return r.installed.screenWake ? *r.installed.screenWake : r.noScreenWake;
}

DeviceInfo& device() {
    Registry& r = registry();
    return r.installed.device ? *r.installed.device : r.unknownDevice;
}

AdvertisingId& advertisingId() {
    Registry& r = registry();
    return r.installed.advertisingId ? *r.installed.advertisingId : r.noAdvertisingId;
}

UuidSource& uuids() {
    Registry& r = registry();
    return r.installed.uuids ? *r.installed.uuids : r.randomUuids;
}

AdMediation& adMediation() {
    Registry& r = registry();
    return r.installed.adMediation ? *r.installed.adMediation : r.noAdMediation;
}

Attribution& attribution() {
    Registry& r = registry();
    return r.installed.attribution ? *r.installed.attribution : r.noAttribution;
}

JavaBridge& javaBridge() {
    Registry& r = registry();
    return r.installed.javaBridge ? *r.installed.javaBridge : r.noJavaBridge;
}

PushMessaging& push() {
    Registry& r = registry();
    return r.installed.push ? *r.installed.push : r.noPush;
}

Analytics& analytics() {
    Registry& r = registry();
    return r.installed.analytics ? *r.installed.analytics : r.noAnalytics;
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
    // A copy that shares ownership. To swap one service, take this copy, change one slot and pass
    // it to Install; changing the copy alone has no effect on lookups.
    return registry().installed;
}

uint64_t AttachTo(engine::Engine& engine) {
    // The hook captures nothing and finds the queue anew on each run. The queue is not part of the
    // set, so answers already posted survive an Install.
    return engine.AddFrameHook(engine::FramePhase::Events, [] { mainThread().Drain(); });
}

}  // namespace services
