// Host name lookups for connection attempts, on one thread that the session owns.
#pragma once

#include "platform/socketio/Transport.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace socketio::detail {

// getaddrinfo blocks and cannot be interrupted, so it runs here rather than on the I/O thread:
// the strand, and with it closing, never waits for a slow name server.
class HostLookup {
  public:
    // Gets the addresses, or none and the resolver's error text.
    using Done = std::function<void(Endpoints endpoints, const std::string& error)>;

    HostLookup() = default;
    // Cancels and joins the thread. Only while it is inside getaddrinfo is it let go instead,
    // since joining would make closing wait for the name server; it then holds nothing but its
    // own state and ends as soon as the call returns.
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Queues a lookup in place of one that has not started yet (a newer attempt supersedes it).
    // `done` runs on the lookup thread, never after Cancel() has returned. Throws
    // std::system_error when the thread cannot be started.
    void Start(std::string host, std::uint16_t port, Done done);
    // Drops the queued lookup and every answer still to come.
    void Cancel();

  private:
    struct Request {
        std::string host;
        std::uint16_t port = 0;
        Done done;
    };
    // Shared with the thread, so that a thread let go mid-lookup never touches a freed object.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::optional<Request> pending;
        bool cancelled = false;
        bool resolving = false;
    };

    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    // Started with the first lookup: a manager for an address literal never needs it.
    std::thread thread_;
};

}  // namespace socketio::detail
