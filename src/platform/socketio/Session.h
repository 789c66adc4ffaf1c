// The Socket.IO session as the frame-loop facade drives it. No Boost here: the state machine
// behind it (StrandSession) keeps Asio to itself, so the facade compiles without it.
#pragma once

#include "platform/socketio.h"
#include "platform/socketio/Handoff.h"

#include <chrono>
#include <memory>
#include <string>

namespace socketio::detail {

class Session {
  public:
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Each is handed to the I/O thread and returns at once.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Close(), then waits until what was emitted before it has reached the server and the
    // server has answered the close, or `limit` passes. True when it finished in time.
    virtual bool CloseAndWait(std::chrono::milliseconds limit) = 0;
    // frame: an encoded EVENT packet.
    virtual void Emit(std::string frame) = 0;
    // Called on every Poll(); now and then asks the I/O thread to check the liveness deadline
    // against the wall clock, so a device that slept notices a dead link at once.
    virtual void Tick() = 0;

    Handoff& Queues() { return handoff_; }

  protected:
    explicit Session(const Options& options) : handoff_(options.maxQueuedEvents) {}

    Handoff handoff_;
};

// Starts the I/O thread; the session is idle until Open().
std::unique_ptr<Session> MakeSession(std::string url, Options options);

}  // namespace socketio::detail
