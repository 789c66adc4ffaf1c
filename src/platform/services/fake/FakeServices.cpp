// The scripted fakes' answers.
#include "platform/services/fake/FakeServices.h"

namespace services::fake {

// Plays the outside services for tests by taking a scripted reply for a call and posting its
// outcome to the main-thread queue, so callbacks run at a later drain and not inside the call.
// Held replies wait in a list until ReleaseHeld posts them, while silent ones post nothing. The
// Java bridge is the exception: it answers synchronously through its return value and error text.
// The ad fake feeds shows and test-raised events through one routine that tracks which ad is open.
// ScopedFakeServices installs the set and restores the previous one, emptying the queue at both
// ends.
bool FakeAdvertisingId::Request(Answer answer) {
    // Refused before the script is consulted, so an unsupported request uses up no queued reply
    // and never calls answer.
    if (!supported)
        return false;
    Reply r = script.Next();
    switch (r.kind) {
        case Reply::Kind::Answer:
            mainThread().Post(
                [answer, id = id, tracking = trackingEnabled] {
                    if (answer)
                        answer(id, tracking, "");
                },
                r.delayFrames);
            break;
        case Reply::Kind::Fail:
        case Reply::Kind::Cancel:
            mainThread().Post(
                [answer, failure = failure] {
                    if (answer)
                        answer("", false, failure);
                },
                r.delayFrames);
            break;
        case Reply::Kind::Never:
            ++unanswered;
            break;
        case Reply::Kind::Held:
            // Only the callback is kept. The id and tracking flag are read at release, so a test
            // can change them in between.
            held_.push_back(std::move(answer));
            break;
    }
    return true;
}

int FakeAdvertisingId::ReleaseHeld() {
    // The list is emptied before anything is posted, so a second release can't answer the same
    // request twice.
    auto held = std::move(held_);
    held_.clear();
    for (auto& answer : held) {
        mainThread().Post([answer, id = id, tracking = trackingEnabled] {
            if (answer)
                answer(id, tracking, "");
        });
    }
    return static_cast<int>(held.size());
}

Uuid FakeUuids::NewV4() {
    Uuid u;
    // The high four bits of byte 6 hold the UUID version (4), and the top two bits of byte 8 hold
    // the variant (binary 10). The counter must stay clear of both.
    u.bytes[6] = 0x40;
    u.bytes[8] = 0x80;
    auto n = static_cast<std::uint64_t>(++drawn);
    // Writes the low 48 bits of the counter big-endian into bytes 10 to 15. Draw 258 (0x0102) puts
    // 2 in byte 15 and 1 in byte 14.
    for (size_t i = 0; i < 6; ++i)
        u.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return u;
}

// --- Ad mediation -----------------------------------------------------------------------------

int FakeAdMediation::Count(std::string_view call) const {
    int n = 0;
    for (const std::string& c : calls)
        n += c == call ? 1 : 0;
    return n;
}

void FakeAdMediation::Init(const std::string& appKey) {
    calls.push_back("Init " + appKey);
}

void FakeAdMediation::ValidateIntegration() {
    calls.push_back("ValidateIntegration");
}

void FakeAdMediation::LoadInterstitial() {
    calls.push_back("LoadInterstitial");
    Reply r = load.Next();
    // The queue may outlive this fake. The posted callback holds only a weak reference to alive_,
    // which expires with the fake, so a late callback does nothing and never writes through a
    // dangling this.
    std::weak_ptr<bool> alive = alive_;
    auto ready = [this, alive] {
        if (alive.lock())
            interstitialReady = true;
    };
    switch (r.kind) {
        case Reply::Kind::Answer: mainThread().Post(ready, r.delayFrames); break;
        // Release takes two steps: ReleaseHeld runs this wrapper, which posts the callback, and
        // the ad becomes ready at the next drain.
        case Reply::Kind::Held: held_.push_back([ready] { mainThread().Post(ready); }); break;
        case Reply::Kind::Fail:
        case Reply::Kind::Cancel:  // an ad has no cancelled form: it fails to come
        case Reply::Kind::Never: break;
    }
}

bool FakeAdMediation::IsInterstitialReady() {
    calls.push_back("IsInterstitialReady");
    return interstitialReady;
}

void FakeAdMediation::ShowInterstitial() {
    calls.push_back("ShowInterstitial");
    if (!interstitialReady)
        return;
    // The ad is used up before the show script is read, so a show scripted to fail still needs a
    // new load. A show with no ad ready returns above and takes no reply from the script.
    interstitialReady = false;
    Opened(OpenAd::Interstitial);
}

bool FakeAdMediation::IsRewardedVideoAvailable() {
    calls.push_back("IsRewardedVideoAvailable");
    return rewardedAvailable;
}

void FakeAdMediation::ShowRewardedVideo() {
    calls.push_back("ShowRewardedVideo");
    if (!rewardedAvailable)
        return;
    if (!rewardedStaysAvailable)
        rewardedAvailable = false;
    Opened(OpenAd::RewardedVideo);
}

void FakeAdMediation::Opened(OpenAd kind) {
    Reply r = show.Next();
    std::weak_ptr<bool> alive = alive_;
    // This local name hides the member open inside the method; the member changes in RunEvent.
    auto open = [this, alive, kind] {
        if (!alive.lock())
            return;
        const bool video = kind == OpenAd::RewardedVideo;
        RunEvent(video ? Event::RewardedVideoOpened : Event::InterstitialOpened);
        // How the ad ends is read when it opens, after the opened handlers have run, so finish can
        // still be changed between the show call and that moment.
        switch (finish.kind) {
            case Finish::Kind::Stay: break;
            case Finish::Kind::WatchToEnd:
                if (video)
                    Raise(Event::RewardedVideoRewarded, finish.afterFrames);
                // The close comes one frame after the reward. With afterFrames = 2 the reward is
                // posted with delay 2 and the close with delay 3. An interstitial skips the reward
                // but keeps the extra frame.
                Raise(video ? Event::RewardedVideoClosed : Event::InterstitialClosed,
                      finish.afterFrames + 1);
                break;
            case Finish::Kind::CloseEarly:
                Raise(video ? Event::RewardedVideoClosed : Event::InterstitialClosed,
                      finish.afterFrames);
                break;
        }
    };
    switch (r.kind) {
        case Reply::Kind::Answer: mainThread().Post(open, r.delayFrames); break;
        case Reply::Kind::Held: held_.push_back([open] { mainThread().Post(open); }); break;
        case Reply::Kind::Fail:
        case Reply::Kind::Cancel:  // an ad has no cancelled form: it fails to come
        case Reply::Kind::Never: break;
    }
}

void FakeAdMediation::Close(int delayFrames) {
    // Looks at what is open now, not at delivery. Called straight after a show, before the drain
    // that opens the ad, it posts nothing; called twice before a drain, it posts two closes.
    if (open == OpenAd::Interstitial)
        Raise(Event::InterstitialClosed, delayFrames);
    else if (open == OpenAd::RewardedVideo)
        Raise(Event::RewardedVideoClosed, delayFrames);
}

void FakeAdMediation::Reward(int delayFrames) {
    if (open == OpenAd::RewardedVideo)
        Raise(Event::RewardedVideoRewarded, delayFrames);
}

void FakeAdMediation::Raise(Event event, int delayFrames) {
    std::weak_ptr<bool> alive = alive_;
    mainThread().Post(
        [this, alive, event] {
            if (alive.lock())
                RunEvent(event);
        },
        delayFrames);
}

void FakeAdMediation::RunEvent(Event event) {
    switch (event) {
        case Event::InterstitialOpened:
            // The state changes before the event is raised, so a handler that reads open already
            // sees the new value. The close cases keep the same order.
            open = OpenAd::Interstitial;
            events.interstitialOpened.Raise();
            break;
        case Event::InterstitialClosed:
            open = OpenAd::None;
            events.interstitialClosed.Raise();
            break;
        case Event::RewardedVideoOpened:
            open = OpenAd::RewardedVideo;
            events.rewardedVideoOpened.Raise();
            break;
        case Event::RewardedVideoClosed:
            open = OpenAd::None;
            events.rewardedVideoClosed.Raise();
            break;
        case Event::RewardedVideoRewarded:
            // A reward leaves open unchanged, because the ad stays up until its close event.
            events.rewardedVideoRewarded.Raise(AdPlacement{"DefaultRewardedVideo", "Reward", 1});
            break;
        case Event::OfferwallShowFailed:
            events.offerwallShowFailed.Raise(AdError{1, failure});
            break;
        case Event::OfferwallAvailable: events.offerwallAvailable.Raise(true); break;
        case Event::OfferwallUnavailable: events.offerwallAvailable.Raise(false); break;
    }
}

int FakeAdMediation::ReleaseHeld() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& answer : held)
        answer();
    return static_cast<int>(held.size());
}

void FakeAdMediation::ShowOfferwall() {
    calls.push_back("ShowOfferwall");
}

void FakeAdMediation::SetOfferwallCustomParams(const std::map<std::string, std::string>& params) {
    calls.push_back("SetOfferwallCustomParams");
    offerwallParams = params;
}

void FakeAdMediation::SetClientSideCallbacks(bool on) {
    calls.push_back(std::string("SetClientSideCallbacks ") + (on ? "true" : "false"));
    clientSideCallbacks = on;
}

void FakeAdMediation::OnApplicationPause(bool paused) {
    calls.push_back(std::string("Pause ") + (paused ? "true" : "false"));
}

void FakeAdMediation::LoadBanner(BannerSize size, BannerPosition position) {
    calls.push_back("LoadBanner " + std::to_string(static_cast<int>(size)) + " " +
                    std::to_string(static_cast<int>(position)));
}

// --- Java bridge ------------------------------------------------------------------------------

JavaBridge::Instance FakeJavaBridge::Create(const std::string& className, std::string& error) {
    calls.push_back("Create " + className);
    // Creation is synchronous, so nothing can be delayed: any reply other than Answer, including
    // Held and Never, fails at once and its frame count is ignored.
    if (create.Next().kind != Reply::Kind::Answer) {
        error = failure;
        return 0;
    }
    // A class exists once it has an entry in statics, even one with no methods.
    if (!statics.count(className)) {
        error = "java.lang.ClassNotFoundException: " + className;
        return 0;
    }
    // Numbering starts at 1 and numbers are not reused, so 0 can mean failure and a released
    // instance is never mistaken for a newer one.
    Instance made = ++next_;
    live.insert(made);
    classOf_[made] = className;
    return made;
}

bool FakeJavaBridge::CallStaticString(Instance instance, const std::string& method,
                                      std::optional<std::string>& result, std::string& error) {
    calls.push_back("Call " + method);
    if (call.Next().kind != Reply::Kind::Answer) {
        error = failure;
        return false;
    }
    auto cls = classOf_.find(instance);
    // Release leaves the class name in classOf_, so the live set must be checked too, or a
    // released instance would still answer.
    if (cls == classOf_.end() || !live.count(instance)) {
        error = "java.lang.NullPointerException: no such instance";
        return false;
    }
    const auto& methods = statics[cls->second];
    auto m = methods.find(method);
    if (m == methods.end()) {
        error = "java.lang.NoSuchMethodError: no static method \"" + method + "\" in class " +
                cls->second;
        return false;
    }
    // An empty optional here is a successful call that returned a Java null, which differs from
    // the false returned on errors.
    result = m->second;
    return true;
}

void FakeJavaBridge::Release(Instance instance) {
    calls.push_back("Release");
    live.erase(instance);
}

// --- Push messaging -------------------------------------------------------------------------

void FakePushMessaging::CheckAndFixDependencies(DependencyAnswer answer) {
    Reply r = dependencyScript.Next();
    // The status is copied at the time of the call for a normal answer. A held check ignores this
    // copy and gets the dependencyStatus in force at release.
    DependencyStatus status = dependencyStatus;
    switch (r.kind) {
        case Reply::Kind::Fail:
        case Reply::Kind::Cancel:
            status = DependencyStatus::UnavailableOther;
            [[fallthrough]];
        case Reply::Kind::Answer:
            mainThread().Post(
                [answer = std::move(answer), status] {
                    if (answer)
                        answer(status);
                },
                r.delayFrames);
            break;
        case Reply::Kind::Never:
            ++unanswered;
            break;
        case Reply::Kind::Held:
            heldChecks_.push_back(std::move(answer));
            break;
    }
}

PushMessaging::ListenerId FakePushMessaging::AddTokenListener(TokenListener listener) {
    return events_->AddTokenListener(std::move(listener));
}

PushMessaging::ListenerId FakePushMessaging::AddMessageListener(MessageListener listener) {
    return events_->AddMessageListener(std::move(listener));
}

void FakePushMessaging::RemoveListener(ListenerId id) {
    events_->RemoveListener(id);
}

void FakePushMessaging::Subscribe(const std::string& topic, TaskAnswer answer) {
    Answer(subscribe, "Subscribe " + topic, std::move(answer));
}

void FakePushMessaging::Unsubscribe(const std::string& topic, TaskAnswer answer) {
    Answer(unsubscribe, "Unsubscribe " + topic, std::move(answer));
}

void FakePushMessaging::RequestPermission(TaskAnswer answer) {
    Answer(permission, "RequestPermission", std::move(answer));
}

void FakePushMessaging::Answer(TaskScript& script, std::string call, TaskAnswer answer) {
    // Recorded before the reply is chosen, so failed, held and unanswered tasks show up in calls
    // as well.
    calls.push_back(std::move(call));
    Reply r = script.replies.Next();
    TaskResult result;
    switch (r.kind) {
        case Reply::Kind::Answer:
            result = TaskResult::Completed();
            break;
        case Reply::Kind::Fail:
            result = TaskResult::Failed(script.failure);
            break;
        case Reply::Kind::Cancel:
            result = TaskResult::Cancelled();
            break;
        case Reply::Kind::Never:
            ++unanswered;
            return;
        case Reply::Kind::Held:
            // No result is stored with the callback; the one passed to ReleaseHeld decides the
            // outcome.
            held_.push_back(std::move(answer));
            return;
    }
    mainThread().Post(
        [answer = std::move(answer), result = std::move(result)] {
            if (answer)
                answer(result);
        },
        r.delayFrames);
}

void FakePushMessaging::SendToken(const std::string& token) {
    // The weak reference lets the queued event lapse if the listeners' owner is gone by the drain,
    // and the token is copied because the caller's string may not last that long.
    mainThread().Post([weak = std::weak_ptr<PushEvents>(events_), token] {
        if (auto events = weak.lock())
            events->RaiseToken(token);
    });
}

void FakePushMessaging::SendMessage(const PushMessage& message) {
    mainThread().Post([weak = std::weak_ptr<PushEvents>(events_), message] {
        if (auto events = weak.lock())
            events->RaiseMessage(message);
    });
}

int FakePushMessaging::ReleaseHeld(const TaskResult& result) {
    auto held = std::move(held_);
    held_.clear();
    // Held tasks are posted before held dependency checks, whatever order they were asked in. The
    // result applies to tasks only. With two tasks and one check held, the return value is 3.
    for (auto& answer : held) {
        mainThread().Post([answer, result] {
            if (answer)
                answer(result);
        });
    }
    auto checks = std::move(heldChecks_);
    heldChecks_.clear();
    for (auto& answer : checks) {
        mainThread().Post([answer, status = dependencyStatus] {
            if (answer)
                answer(status);
        });
    }
    return static_cast<int>(held.size() + checks.size());
}

std::vector<std::string> FakePushMessaging::Topics(std::string_view kind) const {
    std::vector<std::string> out;
    // The trailing space makes the kind match as a whole word and is cut off with it: "Subscribe
    // all-vi" gives "all-vi". "RequestPermission" has no topic, so asking for that kind gives an
    // empty list.
    std::string prefix = std::string(kind) + " ";
    for (const std::string& call : calls) {
        if (call.starts_with(prefix))
            out.push_back(call.substr(prefix.size()));
    }
    return out;
}

// --- The set ----------------------------------------------------------------------------------

ScopedFakeServices::ScopedFakeServices() {
    mainThread().Clear();
    previous_ = Install({vibration, device, advertisingId, uuids, adMediation, attribution,
                         javaBridge, push, analytics, screenWake});
}

ScopedFakeServices::~ScopedFakeServices() {
    // Emptied while the fakes still exist, since members are destroyed after this body, so no
    // callback queued during the test reaches the restored services' time.
    mainThread().Clear();
    Install(std::move(previous_));
}

}  // namespace services::fake
