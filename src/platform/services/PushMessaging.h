// The push-messaging service: its dependency check, the token and message events, topic
// subscriptions and the notification permission, each answered on the frame-loop thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace services {

// What the dependency check found. Only Available lets the service work.
enum class DependencyStatus : int {
    Available = 0,
    UnavailableDisabled = 1,
    UnavailableInvalid = 2,
    UnavailableMissing = 3,
    UnavailablePermission = 4,
    UnavailableUpdateRequired = 5,
    UnavailableUpdating = 6,
    UnavailableOther = 7,
};

// The member's name ("Available", "UnavailableOther"); the decimal number for any other value.
std::string DependencyStatusName(DependencyStatus status);
// The status a name gives; none for a name outside the list.
std::optional<DependencyStatus> DependencyStatusFromName(std::string_view name);

// The codes of the service's own errors.
enum class PushErrorCode : int {
    Unknown = 0,
    InvalidTopic = 1,
    TooManyTopics = 2,
    ServiceUnavailable = 3,
    Network = 4,
    Unauthorized = 5,
};

// The member's name ("InvalidTopic"); the decimal number for any other value.
std::string PushErrorCodeName(PushErrorCode code);

// One error of a failed task. The service's own errors carry its code; anything else that went
// wrong on the way (a file that could not be written) has none. An error with inner errors is a
// group of them and says nothing itself.
struct TaskError {
    std::optional<PushErrorCode> code;
    std::string text;  // the error's full text
    std::vector<TaskError> inner;

    static TaskError Service(PushErrorCode code, std::string text) {
        return {code, std::move(text), {}};
    }
    static TaskError Other(std::string text) { return {std::nullopt, std::move(text), {}}; }
    static TaskError Group(std::vector<TaskError> errors) {
        return {std::nullopt, {}, std::move(errors)};
    }
};

// How a task of the service ended.
struct TaskResult {
    enum class Status { Completed, Failed, Cancelled };
    Status status = Status::Completed;
    // Failed: what went wrong, possibly in nested groups.
    std::vector<TaskError> errors;

    static TaskResult Completed() { return {}; }
    static TaskResult Failed(std::vector<TaskError> errors) {
        return {Status::Failed, std::move(errors)};
    }
    static TaskResult Cancelled() { return {Status::Cancelled, {}}; }
};

// The part of a push message that the device shows.
struct PushNotification {
    std::string title;
    std::string body;
    // What a tap on it should open; none when the sender set nothing.
    std::optional<std::string> clickAction;

    friend bool operator==(const PushNotification&, const PushNotification&) = default;
};

struct PushMessage {
    std::string messageId;
    // None for a data-only message.
    std::optional<PushNotification> notification;
    std::map<std::string, std::string> data;

    friend bool operator==(const PushMessage&, const PushMessage&) = default;
};

class PushMessaging {
  public:
    using DependencyAnswer = std::function<void(DependencyStatus status)>;
    using TaskAnswer = std::function<void(const TaskResult& result)>;
    using TokenListener = std::function<void(const std::string& token)>;
    using MessageListener = std::function<void(const PushMessage& message)>;
    using ListenerId = uint64_t;

    virtual ~PushMessaging() = default;

    // Checks (and, where the platform can, repairs) what the service needs; the answer comes in
    // a later frame.
    virtual void CheckAndFixDependencies(DependencyAnswer answer) = 0;

    // Listeners run on the frame-loop thread, in the order they were added. The token reaches
    // each new token listener once per run, and again whenever it changes; messages that arrived
    // before any message listener existed are handed to the first one.
    virtual ListenerId AddTokenListener(TokenListener listener) = 0;
    virtual ListenerId AddMessageListener(MessageListener listener) = 0;
    // Takes a listener off; an unknown id is ignored.
    virtual void RemoveListener(ListenerId id) = 0;

    // Each answer comes once, in a later frame.
    virtual void Subscribe(const std::string& topic, TaskAnswer answer) = 0;
    virtual void Unsubscribe(const std::string& topic, TaskAnswer answer) = 0;
    virtual void RequestPermission(TaskAnswer answer) = 0;
};

// The listener bookkeeping every implementation needs: who listens, the token to hand to new
// listeners, and the messages waiting for the first message listener. Frame-loop thread only;
// what it hands to a new listener arrives in a later frame, and never once it is gone.
class PushEvents : public std::enable_shared_from_this<PushEvents> {
  public:
    static std::shared_ptr<PushEvents> Create();

    PushMessaging::ListenerId AddTokenListener(PushMessaging::TokenListener listener);
    PushMessaging::ListenerId AddMessageListener(PushMessaging::MessageListener listener);
    void RemoveListener(PushMessaging::ListenerId id);

    // Tells every token listener; remembered for the ones added later.
    void RaiseToken(const std::string& token);
    // Tells every message listener, or keeps it (up to kMaxWaitingMessages, the oldest dropped
    // first) until one is added.
    void RaiseMessage(const PushMessage& message);

    const std::optional<std::string>& token() const { return token_; }
    size_t waitingMessages() const { return waiting_.size(); }
    size_t tokenListeners() const { return tokenListeners_.size(); }
    size_t messageListeners() const { return messageListeners_.size(); }

    static constexpr size_t kMaxWaitingMessages = 100;

  private:
    PushEvents() = default;
    void GiveToken(PushMessaging::ListenerId id);
    void HandOverWaiting();

    PushMessaging::ListenerId nextId_ = 1;
    std::vector<std::pair<PushMessaging::ListenerId, PushMessaging::TokenListener>>
        tokenListeners_;
    std::vector<std::pair<PushMessaging::ListenerId, PushMessaging::MessageListener>>
        messageListeners_;
    std::optional<std::string> token_;
    std::vector<PushMessage> waiting_;
};

}  // namespace services
