// The push service's names and the listener bookkeeping its implementations share.
#include "platform/services/PushMessaging.h"

#include "platform/services/MainThreadQueue.h"
#include "platform/services/Services.h"

#include <array>
#include <string>

namespace services {

namespace {

// Position is the status value in both directions of the lookup, so the order must match
// DependencyStatus.
constexpr std::array<std::string_view, 8> kDependencyStatusNames = {
    "Available",           "UnavailableDisabled",       "UnavailableInvalid",
    "UnavailableMissing",  "UnavailablePermission",     "UnavailableUpdateRequired",
    "UnavailableUpdating", "UnavailableOther",
};

constexpr std::array<std::string_view, 6> kPushErrorCodeNames = {
    "Unknown", "InvalidTopic", "TooManyTopics", "ServiceUnavailable", "Network", "Unauthorized",
};

// Tests the range before indexing, so a value the enum doesn't list comes back as digits: 9 gives
// "9".
template <class Enum, size_t N>
std::string NameOf(Enum value, const std::array<std::string_view, N>& names) {
    auto index = static_cast<int>(value);
    if (index >= 0 && static_cast<size_t>(index) < names.size())
        return std::string(names[static_cast<size_t>(index)]);
    return std::to_string(index);
}

// Calls the listener with this id if it is still there; listeners may come and go meanwhile.
template <class List, class... Args>
void CallEach(const List& listeners, const Args&... args) {
    // Works from a snapshot of ids, because a listener that adds or removes entries can invalidate
    // iterators into the list. One added during the pass is not called in it, and one removed
    // before its turn is skipped.
    std::vector<PushMessaging::ListenerId> ids;
    ids.reserve(listeners.size());
    for (const auto& entry : listeners)
        ids.push_back(entry.first);
    for (PushMessaging::ListenerId id : ids) {
        for (const auto& entry : listeners) {
            if (entry.first == id) {
                auto listener = entry.second;  // the call may take it off
                if (listener)
                    listener(args...);
                // Leaves the inner loop before its iterator is used again, as the call may have
                // changed the list.
                break;
            }
        }
    }
}

}  // namespace

std::string DependencyStatusName(DependencyStatus status) {
    return NameOf(status, kDependencyStatusNames);
}

std::optional<DependencyStatus> DependencyStatusFromName(std::string_view name) {
    // Exact, case-sensitive match.
    for (size_t i = 0; i < kDependencyStatusNames.size(); ++i) {
        if (kDependencyStatusNames[i] == name)
            return static_cast<DependencyStatus>(i);
    }
    return std::nullopt;
}

std::string PushErrorCodeName(PushErrorCode code) {
    return NameOf(code, kPushErrorCodeNames);
}

// The constructor is private, which rules out make_shared. Shared ownership is required for
// weak_from_this in the posted calls.
std::shared_ptr<PushEvents> PushEvents::Create() {
    return std::shared_ptr<PushEvents>(new PushEvents());
}

PushMessaging::ListenerId PushEvents::AddTokenListener(PushMessaging::TokenListener listener) {
    PushMessaging::ListenerId id = nextId_++;
    tokenListeners_.emplace_back(id, std::move(listener));
    if (token_) {
        // Carries the id rather than the listener, so GiveToken finds nothing if it was removed
        // before the drain.
        mainThread().Post([weak = weak_from_this(), id] {
            if (auto self = weak.lock())
                self->GiveToken(id);
        });
    }
    return id;
}

PushMessaging::ListenerId PushEvents::AddMessageListener(PushMessaging::MessageListener listener) {
    PushMessaging::ListenerId id = nextId_++;
    messageListeners_.emplace_back(id, std::move(listener));
    if (!waiting_.empty()) {
        mainThread().Post([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->HandOverWaiting();
        });
    }
    return id;
}

void PushEvents::RemoveListener(PushMessaging::ListenerId id) {
    // Both lists draw ids from one counter, so an id matches at most one entry across them.
    std::erase_if(tokenListeners_, [id](const auto& e) { return e.first == id; });
    std::erase_if(messageListeners_, [id](const auto& e) { return e.first == id; });
}

void PushEvents::RaiseToken(const std::string& token) {
    // Stored before the calls, so a listener added from inside one of them is also given this
    // token.
    token_ = token;
    CallEach(tokenListeners_, token);
}

void PushEvents::RaiseMessage(const PushMessage& message) {
    if (messageListeners_.empty()) {
        // With 100 messages waiting, the next one pushes out the first.
        if (waiting_.size() >= kMaxWaitingMessages)
            waiting_.erase(waiting_.begin());
        waiting_.push_back(message);
        return;
    }
    CallEach(messageListeners_, message);
}

void PushEvents::GiveToken(PushMessaging::ListenerId id) {
    if (!token_)
        return;
    for (const auto& entry : tokenListeners_) {
        if (entry.first == id) {
            auto listener = entry.second;
            // A copy, since the listener may raise a new token and overwrite token_ while still
            // reading its argument.
            std::string token = *token_;
            if (listener)
                listener(token);
            return;
        }
    }
}

void PushEvents::HandOverWaiting() {
    // Another message listener may have taken them already, or all of them may be gone.
    if (messageListeners_.empty())
        return;
    // Emptied before any call, so a message that has to wait during the hand-over joins a fresh
    // list, not the one being walked.
    std::vector<PushMessage> waiting = std::move(waiting_);
    waiting_.clear();
    for (const PushMessage& message : waiting)
        CallEach(messageListeners_, message);
}

}  // namespace services
