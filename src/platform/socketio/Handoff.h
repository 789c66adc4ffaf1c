// What the frame loop and the I/O thread hand each other: emits going out, callbacks coming in,
// and the handshake query both sides read. Plain locks, no Boost.
#pragma once

#include "platform/socketio.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace socketio::detail {

// One callback for the frame loop.
struct Delivery {
    enum class Kind { Event, Connected, Disconnected };
    Kind kind = Kind::Event;
    std::string name;
    nlohmann::json packet;
    std::string sid;
};

class Handoff {
  public:
    explicit Handoff(std::size_t maxQueuedEvents) : maxQueuedEvents_(maxQueuedEvents) {}

    // Frame-loop side.
    // Returns true when the outbox was empty: the I/O thread then needs one wake-up for the batch.
    bool PushEmit(std::string frame);
    // No emit waits for the I/O thread.
    bool OutboxEmpty();
    // Swaps the queued callbacks into `out` (emptied first), keeping both buffers' capacity.
    void TakeDeliveries(std::vector<Delivery>& out);
    bool WaitForDeliveries(std::chrono::milliseconds timeout);
    void SetQueryParameter(const std::string& key, const std::string& value);
    void RemoveQueryParameter(const std::string& key);

    // Both sides.
    // The options' query as given, less the reserved keys.
    void SetInitialQuery(const Query& query);
    Query QueryParameters() const;

    // I/O side.
    std::vector<std::string> TakeEmits();
    void Deliver(Delivery delivery);
    // Capped: a flooding server or a paused frame loop cannot exhaust memory.
    void DeliverServerEvent(Delivery delivery);
    void DeliverState(const char* name);
    void DeliverState(const char* name, nlohmann::json arg);
    void DeliverError(const std::string& message, nlohmann::json data = nullptr);
    void DeliverConnected(const std::string& sid);
    void DeliverDisconnected(const std::string& reason);

  private:
    const std::size_t maxQueuedEvents_;

    std::mutex outboxMutex_;
    std::vector<std::string> outbox_;

    mutable std::mutex queryMutex_;
    Query query_;

    std::mutex inboxMutex_;
    std::condition_variable inboxCv_;
    std::vector<Delivery> inbox_;
    std::size_t queuedEvents_ = 0;
    bool overflowLogged_ = false;
};

}  // namespace socketio::detail
