// The Socket.IO client the telemetry talks through: a connection manager for one server URL, its
// default-namespace socket, and callbacks that reach the game only when the frame loop calls
// Poll().
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace socketio {

// Handshake query parameters, sent in this order on every connection attempt.
using Query = std::vector<std::pair<std::string, std::string>>;

struct Options {
    Query query;
    bool reconnection = true;
    // Attempts after a failure or a lost connection before "reconnect_failed".
    std::size_t reconnectionAttempts = std::numeric_limits<std::size_t>::max();
    std::chrono::milliseconds reconnectionDelay{1000};
    std::chrono::milliseconds reconnectionDelayMax{5000};
    double randomizationFactor = 0.5;
    // From the start of an attempt until the server has accepted the socket.
    std::chrono::milliseconds timeout{20000};
    // Largest WebSocket message read or sent; a bigger one from the server closes the connection,
    // a bigger one of ours is logged and dropped.
    std::size_t maxMessageSize = 1'000'000;
    // A PEM file of extra trusted certificates (a private server's CA), used beside the system's.
    std::string caFile;
    // JSON object text sent with the namespace CONNECT; empty sends none.
    std::string auth;
    // Emits made while not connected wait for the next connection; past this many the oldest go.
    std::size_t maxBufferedEmits = 1000;
    // Server events waiting for Poll(); past this many new ones are logged and dropped, so a
    // flooding server or a paused frame loop cannot exhaust memory.
    std::size_t maxQueuedEvents = 10000;
};

// Every handler gets the packet as a JSON array whose element 0 is the event name, followed by
// the arguments. State events: ["connect"], ["disconnect", reason], ["error", {"message", ...}],
// ["reconnecting", n], ["reconnect_attempt", n], ["reconnect", n], ["reconnect_failed"].
using Handler = std::function<void(const nlohmann::json& packet)>;

namespace detail {
class Session;
struct Delivery;
}  // namespace detail

class Manager;

// The default namespace "/" of a manager. Use it from the frame-loop thread only.
class Socket {
  public:
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Adds a handler for a server event or one of the state events above.
    void On(std::string event, Handler handler);
    void Off(const std::string& event);

    // Sends the event; while not connected it waits for the next connection. When the I/O thread
    // is idle the calling thread writes it to the socket itself (saving the I/O thread a
    // wake-up); otherwise it is queued for the I/O thread. Never waits for the network.
    void Emit(std::string_view event, const nlohmann::json& arg);
    void Emit(std::string_view event);

    // As of the last Poll(): true between the "connect" and the "disconnect" callbacks.
    bool Connected() const { return connected_; }
    // The socket id the server gave on connect; empty while not connected.
    const std::string& Id() const { return id_; }

  private:
    friend class Manager;
    explicit Socket(detail::Session& session) : session_(session) {}
    // Both Emit overloads end here; arg is nullptr for an event without argument.
    void EmitPacket(std::string_view event, const nlohmann::json* arg);
    void Dispatch(const std::string& event, const nlohmann::json& packet);

    detail::Session& session_;
    // Shared so that a handler that removes itself while it runs stays alive until it returns.
    std::unordered_map<std::string, std::vector<std::shared_ptr<const Handler>>> handlers_;
    bool connected_ = false;
    std::string id_;
};

// One Socket.IO connection (Engine.IO v4 over ws:// or wss://) with reconnection. The I/O runs on
// a background thread; nothing calls back into the game except from Poll().
class Manager {
  public:
    // url: ws://, wss://, http:// or https:// host[:port][/path/]; the path is the server's
    // endpoint path and defaults to "/socket.io/".
    Manager(std::string url, Options options);
    // Returns promptly from any state; queued callbacks are dropped.
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    void Open();
    // Disconnects the socket and stops reconnecting; Open() starts again.
    void Close();
    // Close() for an app that is quitting: blocks until every event emitted before it has been
    // written and the server has answered the close (so it has read them), or until `limit`
    // passes. True when it finished in time; at once when there is no connection.
    bool CloseAndWait(std::chrono::milliseconds limit);

    // Delivers the queued callbacks on the calling thread (the frame loop, once per frame).
    // A handler that calls Poll() again gets 0.
    std::size_t Poll();
    // Blocks until a callback is queued or the time passes (for tools and benchmarks).
    bool WaitForCallbacks(std::chrono::milliseconds timeout);

    // Changes the handshake query; the next connection attempt sends it. A key that exists keeps
    // its place; a new key goes last. The Engine.IO names (EIO, transport, sid, t, b64, j) are
    // refused.
    void SetQueryParameter(const std::string& key, const std::string& value);
    void RemoveQueryParameter(const std::string& key);
    Query QueryParameters() const;

    Socket& DefaultSocket() { return socket_; }
    const std::string& Url() const { return url_; }

  private:
    std::string url_;
    std::unique_ptr<detail::Session> session_;
    Socket socket_;
    std::vector<detail::Delivery> deliveries_;
    bool polling_ = false;
};

}  // namespace socketio
