// The Engine.IO v4 / Socket.IO v5 wire codec without any I/O: URL and handshake query, reconnect
// backoff, and a reader that turns received WebSocket frames into protocol events.
#pragma once

#include "platform/socketio.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace socketio::protocol {

struct Endpoint {
    bool tls = false;
    std::string host;  // without IPv6 brackets
    std::uint16_t port = 0;
    std::string path;        // the endpoint path with its trailing slash kept
    std::string hostHeader;  // host[:port] as the Host header carries it
};

// Accepts ws, wss, http and https URLs; returns nothing and sets error when the URL is unusable.
std::optional<Endpoint> ParseUrl(std::string_view url, std::string& error);

// Server text goes into our log: keep it short and printable.
inline std::string Printable(std::string_view text, std::size_t max = 200) {
    std::string out;
    for (char c : text.substr(0, max)) {
        auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (text.size() > max)
        out += "...";
    return out;
}

// Percent-encoding as JavaScript's encodeURIComponent does it.
std::string EncodeUriComponent(std::string_view text);
bool IsReservedQueryKey(std::string_view key);
// path?<query>&EIO=4&transport=websocket
std::string HandshakeTarget(const Endpoint& endpoint, const Query& query);

// Delay before reconnection attempt `attempt` (0 first); r is a draw from [0, 1).
std::chrono::milliseconds BackoffDelay(std::size_t attempt, std::chrono::milliseconds first,
                                       std::chrono::milliseconds max, double randomization,
                                       double r);

// Event names the server closes the connection on, and the client's own state event names.
bool IsReservedEventName(std::string_view name);
bool IsStateEventName(std::string_view name);

// "42" + ["name", arg] (arg may be null for an event without argument).
std::string EncodeEvent(std::string_view name, const nlohmann::json* arg);
// "40" or "40{auth}".
std::string EncodeConnect(std::string_view authJson);
inline constexpr std::string_view kDisconnectPacket = "41";
inline constexpr std::string_view kPongPacket = "3";

struct OpenInfo {
    std::string sid;
    std::chrono::milliseconds pingInterval{0};
    std::chrono::milliseconds pingTimeout{0};
    std::optional<std::size_t> maxPayload;
};

// Nesting deeper than this in received JSON is refused, so that no handler recurses without end.
inline constexpr int kMaxJsonDepth = 64;

enum class FrameKind {
    Open,              // Engine.IO open: `open` is set
    Ping,              // answer with a pong at once
    Pong,              // unexpected in v4, ignored
    Close,             // the server closes the transport
    Ignored,           // upgrade, noop, other namespaces, acks we never asked for
    Connect,           // namespace connected: `text` is the socket id
    ConnectWithoutId,  // a v2 server answered the CONNECT
    Disconnect,        // the server disconnected the socket
    Event,          // `data` is the array ["name", args...]; `ackId` when the server wants an ack
    Ack,            // `data` is the argument array; `ackId` is set
    ConnectError,   // `data` is the error object or text
    BinaryStarted,  // a binary packet announced `attachments` frames that will be skipped
    BinaryDone,     // the last attachment of a binary packet was skipped
    AttachmentSkipped,
    StrayBinary,  // a binary frame that no packet announced
    Error,        // malformed: `text` says why; the connection must close with "parse error"
};

struct Frame {
    FrameKind kind = FrameKind::Ignored;
    std::string text;
    nlohmann::json data;
    std::optional<std::uint64_t> ackId;
    OpenInfo open;
    std::size_t attachments = 0;
};

std::optional<OpenInfo> ParseOpen(std::string_view json, std::string& error);
// One Socket.IO packet (the part after the Engine.IO "4").
Frame ParseSocketPacket(std::string_view packet);

// Reads one connection's frames in order; remembers the binary attachments still to skip.
class FrameReader {
  public:
    Frame OnText(std::string_view text);
    Frame OnBinary();
    std::size_t PendingAttachments() const { return pendingAttachments_; }

  private:
    std::size_t pendingAttachments_ = 0;
    std::string pendingName_;
};

}  // namespace socketio::protocol
