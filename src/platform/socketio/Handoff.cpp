// The queues between the frame loop and the I/O thread, and the handshake query they share.
#include "platform/socketio/Handoff.h"

#include "platform/log.h"
#include "platform/socketio/Protocol.h"

#include <utility>

namespace socketio::detail {

using Json = nlohmann::json;

// Moves data between two threads through three separately locked stores: an outbox of encoded
// frames, an inbox of callbacks and a list of query parameters. Pushing a frame reports whether
// the outbox was empty, so of several pushes between two takes only the first asks for a wake-up.
// Both queues are drained by swapping the whole vector out, which keeps the order of insertion and
// the time under the lock short. The helpers that build a state, error or connection callback all
// end in Deliver, which has no cap; only server events count against the limit. No method holds
// two of the locks at once.
bool Handoff::PushEmit(std::string frame) {
    std::lock_guard lock(outboxMutex_);
    bool first = outbox_.empty();
    outbox_.push_back(std::move(frame));
    return first;
}

bool Handoff::OutboxEmpty() {
    std::lock_guard lock(outboxMutex_);
    return outbox_.empty();
}

std::vector<std::string> Handoff::TakeEmits() {
    std::vector<std::string> batch;
    std::lock_guard lock(outboxMutex_);
    // Leaves the outbox empty, so the next PushEmit returns true again and asks for a new wake-up.
    batch.swap(outbox_);
    return batch;
}

void Handoff::TakeDeliveries(std::vector<Delivery>& out) {
    out.clear();
    std::lock_guard lock(inboxMutex_);
    out.swap(inbox_);
    // The whole inbox was taken, so the count restarts with it; clearing the flag lets a later
    // overflow log once more.
    queuedEvents_ = 0;
    overflowLogged_ = false;
}

bool Handoff::WaitForDeliveries(std::chrono::milliseconds timeout) {
    std::unique_lock lock(inboxMutex_);
    // True means something waits, but nothing is removed; the predicate also catches a callback
    // queued before the wait began.
    return inboxCv_.wait_for(lock, timeout, [this] { return !inbox_.empty(); });
}

void Handoff::SetInitialQuery(const Query& query) {
    std::lock_guard lock(queryMutex_);
    for (const auto& [key, value] : query) {
        if (protocol::IsReservedQueryKey(key)) {
            engine::Log::Error("Socket.IO: handshake parameter '{}' is reserved and left out", key);
        } else {
            // Appends without looking for an equal key, so a key given twice is kept twice.
            query_.emplace_back(key, value);
        }
    }
}

void Handoff::SetQueryParameter(const std::string& key, const std::string& value) {
    if (protocol::IsReservedQueryKey(key)) {
        engine::Log::Error("Socket.IO: handshake parameter '{}' is reserved and refused", key);
        return;
    }
    std::lock_guard lock(queryMutex_);
    for (auto& [k, v] : query_) {
        if (k == key) {
            v = value;
            return;
        }
    }
    query_.emplace_back(key, value);
}

void Handoff::RemoveQueryParameter(const std::string& key) {
    std::lock_guard lock(queryMutex_);
    std::erase_if(query_, [&](const auto& kv) { return kv.first == key; });
}

Query Handoff::QueryParameters() const {
    std::lock_guard lock(queryMutex_);
    return query_;
}

void Handoff::Deliver(Delivery delivery) {
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(std::move(delivery));
    }
    inboxCv_.notify_one();
}

void Handoff::DeliverServerEvent(Delivery delivery) {
    {
        std::lock_guard lock(inboxMutex_);
        // With a limit of 2, a third server event before the next take is dropped and the two
        // older ones stay.
        if (queuedEvents_ >= maxQueuedEvents_) {
            if (!overflowLogged_) {
                overflowLogged_ = true;
                engine::Log::Warning(
                    "Socket.IO: more than {} server events wait for the frame loop; dropping new "
                    "ones",
                    maxQueuedEvents_);
            }
            return;
        }
        ++queuedEvents_;
        inbox_.push_back(std::move(delivery));
    }
    inboxCv_.notify_one();
}

void Handoff::DeliverState(const char* name) {
    Delivery d;
    d.name = name;
    d.packet = Json::array({name});
    Deliver(std::move(d));
}

void Handoff::DeliverState(const char* name, Json arg) {
    Delivery d;
    d.name = name;
    d.packet = Json::array({name, std::move(arg)});
    Deliver(std::move(d));
}

void Handoff::DeliverError(const std::string& message, Json data) {
    Json error = {{"message", message}};
    // A null `data` leaves the key out, so handlers see only "message".
    if (!data.is_null())
        error["data"] = std::move(data);
    DeliverState("error", std::move(error));
}

void Handoff::DeliverConnected(const std::string& sid) {
    Delivery d;
    d.kind = Delivery::Kind::Connected;
    d.name = "connect";
    d.packet = Json::array({"connect"});
    d.sid = sid;
    Deliver(std::move(d));
}

void Handoff::DeliverDisconnected(const std::string& reason) {
    Delivery d;
    d.kind = Delivery::Kind::Disconnected;
    d.name = "disconnect";
    d.packet = Json::array({"disconnect", reason});
    Deliver(std::move(d));
}

}  // namespace socketio::detail
