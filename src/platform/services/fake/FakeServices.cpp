// The scripted fakes' answers.
#include "platform/services/fake/FakeServices.h"

namespace services::fake {

bool FakeAdvertisingId::Request(Answer answer) {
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
            held_.push_back(std::move(answer));
            break;
    }
    return true;
}

int FakeAdvertisingId::ReleaseHeld() {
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
    u.bytes[6] = 0x40;
    u.bytes[8] = 0x80;
    auto n = static_cast<std::uint64_t>(++drawn);
    for (size_t i = 0; i < 6; ++i)
        u.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return u;
}

void FakePushMessaging::CheckAndFixDependencies(DependencyAnswer answer) {
    Reply r = dependencyScript.Next();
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
    std::string prefix = std::string(kind) + " ";
    for (const std::string& call : calls) {
        if (call.starts_with(prefix))
            out.push_back(call.substr(prefix.size()));
    }
    return out;
}

ScopedFakeServices::ScopedFakeServices() {
    mainThread().Clear();
    previous_ = Install({vibration, device, advertisingId, uuids, push, analytics});
}

ScopedFakeServices::~ScopedFakeServices() {
    mainThread().Clear();
    Install(std::move(previous_));
}

}  // namespace services::fake
