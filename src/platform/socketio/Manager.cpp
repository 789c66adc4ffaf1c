// The frame-loop side of the Socket.IO client: the manager and its default-namespace socket,
// which hand work to the session and deliver its callbacks from Poll(). No Boost here.
#include "platform/log.h"
#include "platform/socketio.h"
#include "platform/socketio/Protocol.h"
#include "platform/socketio/Session.h"

#include <exception>
#include <utility>

namespace socketio {

// Registers handlers, encodes emits and runs callbacks on the thread that calls Poll. An emit is
// checked and encoded by the socket and then passed to the session as a finished frame. In the
// other direction, Poll lets the session tick, takes the whole batch of queued deliveries, updates
// the socket's connection state and dispatches each delivery to the handlers registered under its
// name. Nothing reaches a handler unless Poll is called.
void Socket::On(std::string event, Handler handler) {
    handlers_[std::move(event)].push_back(std::make_shared<const Handler>(std::move(handler)));
}

void Socket::Off(const std::string& event) {
    handlers_.erase(event);
}

void Socket::Emit(std::string_view event, const nlohmann::json& arg) {
    EmitPacket(event, &arg);
}

void Socket::Emit(std::string_view event) {
    EmitPacket(event, nullptr);
}

void Socket::EmitPacket(std::string_view event, const nlohmann::json* arg) {
    if (protocol::IsReservedEventName(event)) {
        engine::Log::Error("Socket.IO: cannot emit the reserved event name '{}'", event);
        return;
    }
    std::string frame;
    try {
        // Encoding throws on text that is not valid UTF-8; such an event is logged and dropped
        // here, so the exception does not reach the caller.
        frame = protocol::EncodeEvent(event, arg);
    } catch (const nlohmann::json::exception& e) {
        engine::Log::Error("Socket.IO: cannot encode event '{}': {}", event, e.what());
        return;
    }
    session_.Emit(std::move(frame));
}

void Socket::Dispatch(const std::string& event, const nlohmann::json& packet) {
    // A handler may add or remove handlers, so the list is looked up again for each call.
    for (std::size_t i = 0;; ++i) {
        auto it = handlers_.find(event);
        if (it == handlers_.end() || i >= it->second.size())
            return;
        // The copied pointer keeps the handler alive while it runs, even if it calls Off() for its
        // own event. In that case the next lookup finds nothing and the loop ends.
        std::shared_ptr<const Handler> handler = it->second[i];
        // Caught for each handler, so that one failure neither skips the rest nor leaves Poll with
        // polling_ still set.
        try {
            (*handler)(packet);
        } catch (const std::exception& e) {
            engine::Log::Error("Socket.IO: handler for '{}' failed: {}", event, e.what());
        } catch (...) {
            engine::Log::Error("Socket.IO: handler for '{}' failed", event);
        }
    }
}

Manager::Manager(std::string url, Options options)
    : url_(url),
      session_(detail::MakeSession(std::move(url), std::move(options))),
      socket_(*session_) {}

Manager::~Manager() = default;

void Manager::Open() {
    session_->Open();
}
void Manager::Close() {
    session_->Close();
}
bool Manager::CloseAndWait(std::chrono::milliseconds limit) {
    return session_->CloseAndWait(limit);
}

std::size_t Manager::Poll() {
    // A handler that calls Poll() gets 0 here; going on would swap deliveries_ out from under the
    // loop that is running the handler.
    if (polling_)
        return 0;
    polling_ = true;
    // Ticks before taking, so that whatever the tick queues is delivered in this same call.
    session_->Tick();
    session_->Queues().TakeDeliveries(deliveries_);
    for (auto& d : deliveries_) {
        if (d.kind == detail::Delivery::Kind::Connected) {
            // Set before Dispatch, so that a "connect" handler already sees the new state and id.
            socket_.connected_ = true;
            socket_.id_ = d.sid;
        } else if (d.kind == detail::Delivery::Kind::Disconnected) {
            socket_.connected_ = false;
            socket_.id_.clear();
        }
        socket_.Dispatch(d.name, d.packet);
    }
    std::size_t count = deliveries_.size();
    deliveries_.clear();
    polling_ = false;
    return count;
}

bool Manager::WaitForCallbacks(std::chrono::milliseconds timeout) {
    return session_->Queues().WaitForDeliveries(timeout);
}

void Manager::SetQueryParameter(const std::string& key, const std::string& value) {
    session_->Queues().SetQueryParameter(key, value);
}

void Manager::RemoveQueryParameter(const std::string& key) {
    session_->Queues().RemoveQueryParameter(key);
}

Query Manager::QueryParameters() const {
    return session_->Queues().QueryParameters();
}

}  // namespace socketio
