// The seam between the Socket.IO session and the wire: a transport that carries whole text
// frames, the reports it gives back, and the dialer that makes one per connection attempt.
#pragma once

#include "platform/socketio.h"
#include "platform/socketio/LockingExecutor.h"
#include "platform/socketio/Protocol.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace socketio::detail {

// All socket work of one manager runs on this strand, under the session's lock (which the
// frame-loop thread may take, never wait for, to write an emit itself).
using Strand = boost::asio::strand<LockingExecutor<boost::asio::io_context::executor_type>>;
using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;

// What a transport reports, always on the strand. `gen` is the attempt the transport was made
// for: a transport keeps reporting until it is aborted, so the session drops reports of attempts
// it has already given up.
class TransportEvents {
  public:
    // Before the WebSocket is up: TCP, TLS or the upgrade failed.
    virtual void OnAttemptFailed(std::uint64_t gen, const std::string& why) = 0;
    virtual void OnTransportOpen(std::uint64_t gen) = 0;
    virtual void OnText(std::uint64_t gen, std::string_view text) = 0;
    // A binary frame, without its bytes: the session only skips announced attachments.
    virtual void OnBinary(std::uint64_t gen) = 0;
    // After the WebSocket was up; reason is one of the Engine.IO close reasons.
    virtual void OnTransportLost(std::uint64_t gen, const std::string& reason,
                                 const std::string& detail) = 0;

  protected:
    ~TransportEvents() = default;
};

// One connection attempt and, once it is up, the connection itself. Used on the strand only;
// its pending operations keep it alive, so the session may drop it at any time after Abort().
class Transport {
  public:
    virtual ~Transport() = default;
    virtual void Start(Endpoints endpoints) = 0;
    // urgent: ahead of everything not yet on the wire (the heartbeat answer).
    virtual void Send(std::string text, bool urgent) = 0;
    // Sends what is queued, then the WebSocket close; Abort() if not yet open. `closed` runs once,
    // on the strand, when the transport is closed: after the server's answering close frame (so
    // the server has read everything sent before it), or on Abort(), whichever comes first.
    virtual void CloseGracefully(std::function<void()> closed) = 0;
    virtual void Abort() = 0;
};

// Makes the transport of each attempt and holds what the attempts share (the TLS trust store).
class Dialer {
  public:
    virtual ~Dialer() = default;
    // target: the handshake request target, path and query.
    virtual std::shared_ptr<Transport> Dial(TransportEvents& events, std::uint64_t gen,
                                            std::string target) = 0;
};

// WebSocket over TCP, or over TLS for a wss:// endpoint; the one place that uses Beast.
std::unique_ptr<Dialer> MakeWebSocketDialer(Strand strand, const protocol::Endpoint& endpoint,
                                            const Options& options);

}  // namespace socketio::detail
