// Scripted stand-ins for every outside service, for tests: each records what it was asked and
// answers as its script says, through the same main-thread queue the real services use.
#pragma once

#include "platform/services/Services.h"
#include "platform/services/fake/ScriptedReply.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace services::fake {

class FakeVibration final : public Vibration {
  public:
    void Vibrate(int milliseconds) override { calls.push_back(milliseconds); }
    std::vector<int> calls;
};

// Every ask, in order.
class FakeScreenWake final : public ScreenWake {
  public:
    void KeepScreenOn(bool on) override { calls.push_back(on); }
    bool on() const { return !calls.empty() && calls.back(); }
    std::vector<bool> calls;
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
    // Posts every held answer (with the id as it is now); they run at the next drain. Returns
    // how many there were.
    int ReleaseHeld();

  private:
    std::vector<Answer> held_;
};

// Identifiers counted up from 1 (…-4000-8000-000000000001, then …2), each a valid version-4
// UUID, so tests can name the ones they expect.
class FakeUuids final : public UuidSource {
  public:
    Uuid NewV4() override;
    // Identifiers handed out so far.
    int drawn = 0;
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

// An ad network on a script. Loads and shows answer as `load` and `show` say; an opened ad then
// stays open until the test closes it (Close, Reward) or `finish` says how it ends by itself.
// Raise sends any event at any time, so a test can play a network that repeats, skips or
// invents events.
class FakeAdMediation final : public AdMediation {
  public:
    enum class Event {
        InterstitialOpened,
        InterstitialClosed,
        RewardedVideoOpened,
        RewardedVideoClosed,
        RewardedVideoRewarded,
        OfferwallShowFailed,
        OfferwallAvailable,
        OfferwallUnavailable,
    };
    enum class OpenAd { None, Interstitial, RewardedVideo };
    struct Finish {
        enum class Kind {
            Stay,       // open until the test closes it
            WatchToEnd, // a rewarded video grants its reward, then it closes
            CloseEarly, // closes without a reward
        };
        Kind kind = Kind::Stay;
        // Frames after the opened event until the reward (and one more to the close).
        int afterFrames = 0;
    };

    // Every call, in order: "Init <key>", "ValidateIntegration", "LoadInterstitial",
    // "IsInterstitialReady", "ShowInterstitial", "IsRewardedVideoAvailable",
    // "ShowRewardedVideo", "ShowOfferwall", "SetOfferwallCustomParams",
    // "SetClientSideCallbacks false", "Pause true", "LoadBanner <size> <position>".
    std::vector<std::string> calls;
    int Count(std::string_view call) const;

    bool interstitialReady = false;  // consumed by a show
    bool rewardedAvailable = false;  // consumed by a show unless `rewardedStaysAvailable`
    bool rewardedStaysAvailable = true;
    std::map<std::string, std::string> offerwallParams;
    std::optional<bool> clientSideCallbacks;
    std::string failure = "no fill";
    ReplyScript load;  // an answer readies an interstitial
    ReplyScript show;  // an answer opens the ad; a failure or silence opens nothing
    Finish finish;
    // The ad the fake has open, as of the events it has raised.
    OpenAd open = OpenAd::None;

    // Posts the close of the open ad (nothing when none is open).
    void Close(int delayFrames = 0);
    // Posts the reward of the open rewarded video.
    void Reward(int delayFrames = 0);
    // Posts any event, whatever is open.
    void Raise(Event event, int delayFrames = 0);
    // Answers every held load and show now (they run at the next drain). Returns how many.
    int ReleaseHeld();

    void Init(const std::string& appKey) override;
    void ValidateIntegration() override;
    void LoadInterstitial() override;
    bool IsInterstitialReady() override;
    void ShowInterstitial() override;
    bool IsRewardedVideoAvailable() override;
    void ShowRewardedVideo() override;
    void ShowOfferwall() override;
    void SetOfferwallCustomParams(const std::map<std::string, std::string>& params) override;
    void SetClientSideCallbacks(bool on) override;
    void OnApplicationPause(bool paused) override;
    void LoadBanner(BannerSize size, BannerPosition position) override;

  private:
    void Opened(OpenAd kind);
    void RunEvent(Event event);
    std::vector<std::function<void()>> held_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Attribution events, recorded.
class FakeAttribution final : public Attribution {
  public:
    struct Tracked {
        std::string name;
        std::map<std::string, std::string> values;
    };
    std::vector<Tracked> events;
    void TrackEvent(const std::string& name,
                    const std::map<std::string, std::string>& values) override {
        events.push_back({name, values});
    }
};

// Java classes on a script: each class lists its static string methods and what they return
// (none: a Java null). `create` and `call` can make a step fail with `failure`.
class FakeJavaBridge final : public JavaBridge {
  public:
    std::map<std::string, std::map<std::string, std::optional<std::string>>> statics;
    ReplyScript create;
    ReplyScript call;
    std::string failure = "java.lang.RuntimeException: scripted failure";
    // Every step, in order: "Create <class>", "Call <method>", "Release".
    std::vector<std::string> calls;
    // Instances made and not yet released.
    std::set<Instance> live;

    Instance Create(const std::string& className, std::string& error) override;
    bool CallStaticString(Instance instance, const std::string& method,
                          std::optional<std::string>& result, std::string& error) override;
    void Release(Instance instance) override;

  private:
    std::map<Instance, std::string> classOf_;
    Instance next_ = 0;
};

// A push service that answers as scripted and sends the tokens and messages a test gives it.
class FakePushMessaging final : public PushMessaging {
  public:
    // The dependency check answers this; a scripted failure answers UnavailableOther.
    DependencyStatus dependencyStatus = DependencyStatus::Available;
    ReplyScript dependencyScript;

    // One script per kind of task; a scripted failure fails with `failure`.
    struct TaskScript {
        ReplyScript replies;
        std::vector<TaskError> failure = {
            TaskError::Service(PushErrorCode::Unknown, "the push service failed")};
    };
    TaskScript subscribe;
    TaskScript unsubscribe;
    TaskScript permission;

    // Every task asked for, in order: "Subscribe all-vi", "Unsubscribe all-vi7",
    // "RequestPermission".
    std::vector<std::string> calls;
    int unanswered = 0;

    void CheckAndFixDependencies(DependencyAnswer answer) override;
    ListenerId AddTokenListener(TokenListener listener) override;
    ListenerId AddMessageListener(MessageListener listener) override;
    void RemoveListener(ListenerId id) override;
    void Subscribe(const std::string& topic, TaskAnswer answer) override;
    void Unsubscribe(const std::string& topic, TaskAnswer answer) override;
    void RequestPermission(TaskAnswer answer) override;

    // Raised at the next drain, as the service's own events are.
    void SendToken(const std::string& token);
    void SendMessage(const PushMessage& message);
    // Posts every held answer with this result; they run at the next drain. Returns how many.
    int ReleaseHeld(const TaskResult& result = TaskResult::Completed());
    // The calls of one kind ("Subscribe"), topics only, in order.
    std::vector<std::string> Topics(std::string_view kind) const;

    const PushEvents& events() const { return *events_; }

  private:
    void Answer(TaskScript& script, std::string call, TaskAnswer answer);

    std::shared_ptr<PushEvents> events_ = PushEvents::Create();
    std::vector<TaskAnswer> held_;
    std::vector<DependencyAnswer> heldChecks_;
};

// Analytics that remember every property set, in order.
class FakeAnalytics final : public Analytics {
  public:
    void SetUserProperty(const std::string& name, const std::string& value) override {
        sets.emplace_back(name, value);
        properties[name] = value;
    }
    std::vector<std::pair<std::string, std::string>> sets;
    std::map<std::string, std::string> properties;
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
    std::shared_ptr<FakeUuids> uuids = std::make_shared<FakeUuids>();
    std::shared_ptr<FakeAdMediation> adMediation = std::make_shared<FakeAdMediation>();
    std::shared_ptr<FakeAttribution> attribution = std::make_shared<FakeAttribution>();
    std::shared_ptr<FakeJavaBridge> javaBridge = std::make_shared<FakeJavaBridge>();
    std::shared_ptr<FakePushMessaging> push = std::make_shared<FakePushMessaging>();
    std::shared_ptr<FakeAnalytics> analytics = std::make_shared<FakeAnalytics>();
    std::shared_ptr<FakeScreenWake> screenWake = std::make_shared<FakeScreenWake>();

  private:
    ServiceSet previous_;
};

}  // namespace services::fake
