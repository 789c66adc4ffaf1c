// The traffic of an open session on the strand: frames from the server (heartbeat, CONNECT,
// CONNECT_ERROR, events, binary packets to skip), the liveness deadline, and events going out.
#include "platform/socketio/StrandSession.h"

#include "platform/log.h"

#include <algorithm>
#include <utility>

namespace socketio::detail {

using protocol::Printable;
using std::chrono::milliseconds;

// A frame counts only while `gen` is still the current attempt; a transport that was given up may
// report a little longer. While connecting, the first text frame settles the attempt: an open
// packet starts the session, anything else fails it. Later frames go to HandleFrame.
void StrandSession::OnText(std::uint64_t gen, std::string_view text) {
    if (shutdown_ || gen != gen_)
        return;
    // Checked before the frame is parsed, so a ping that comes after the deadline cannot re-arm it
    // through ArmPing; the session is given up instead.
    if (phase_ != Phase::Connecting && WallDeadlinePassed()) {
        LoseConnection("ping timeout", "the liveness deadline passed on the wall clock", true);
        return;
    }
    protocol::Frame frame = reader_.OnText(text);
    if (phase_ == Phase::Connecting) {
        if (frame.kind == protocol::FrameKind::Open) {
            OnEngineOpen(frame.open);
        } else if (frame.kind == protocol::FrameKind::Error) {
            OnAttemptFailed(gen, "parse error: " + frame.text);
        } else {
            OnAttemptFailed(gen, "parse error: the first packet is not the open packet");
        }
        return;
    }
    HandleFrame(frame);
}

// The bytes never get here. The reader is told only that a binary frame came, and its answer says
// whether that was an expected attachment, the last one or a stray.
void StrandSession::OnBinary(std::uint64_t gen) {
    if (shutdown_ || gen != gen_)
        return;
    if (phase_ == Phase::Connecting) {
        OnAttemptFailed(gen, "parse error: a binary frame before the open packet");
        return;
    }
    protocol::Frame frame = reader_.OnBinary();
    HandleFrame(frame);
}

void StrandSession::HandleFrame(protocol::Frame& frame) {
    using protocol::FrameKind;
    switch (frame.kind) {
        case FrameKind::Ping:
            // The pong is urgent, so it passes events still queued in the transport. Each ping
            // then restarts the full deadline.
            conn_->Send(std::string(protocol::kPongPacket), true);
            ArmPing();
            break;
        case FrameKind::Open:
            engine::Log::Warning("Socket.IO: ignored a second open packet from {}",
                                 Printable(url_));
            break;
        case FrameKind::Pong:
        case FrameKind::Ignored:
        case FrameKind::AttachmentSkipped:
        case FrameKind::Ack:
            break;
        case FrameKind::Close:
            LoseConnection("transport close", "the server closed the session", true);
            break;
        case FrameKind::Connect:
            // Taken only between the open packet and the first CONNECT answer. A repeated CONNECT
            // in the Connected phase is ignored, so the connection is not announced twice and the
            // buffer is not flushed again.
            if (phase_ == Phase::Opened)
                OnSocketConnected(frame.text);
            break;
        case FrameKind::ConnectWithoutId:
            engine::Log::Error("Socket.IO: {} answered CONNECT without a socket id (a v2 server?)",
                               Printable(url_));
            handoff_.DeliverError("the server answered CONNECT without a socket id");
            LoseConnection("io server disconnect", "CONNECT answer without sid", false);
            break;
        case FrameKind::Disconnect:
            LoseConnection("io server disconnect", "the server disconnected the socket", false);
            break;
        // The payload may be a plain string or an object with `message` and `data`. On any other
        // JSON type `find` returns `end()`, so the message falls back to "connection refused" and
        // `data` stays null.
        case FrameKind::ConnectError: {
            nlohmann::json data = nullptr;
            std::string message;
            if (frame.data.is_string()) {
                message = frame.data.get<std::string>();
            } else {
                auto m = frame.data.find("message");
                message = (m != frame.data.end() && m->is_string()) ? m->get<std::string>()
                                                                    : "connection refused";
                auto dataIt = frame.data.find("data");
                if (dataIt != frame.data.end())
                    data = *dataIt;
            }
            engine::Log::Warning("Socket.IO: {} refused the socket: {}", Printable(url_),
                                 Printable(message));
            // The error is delivered before LoseConnection, so the reason for the refusal reaches
            // the handoff ahead of the loss it causes.
            handoff_.DeliverError(message, std::move(data));
            LoseConnection("io server disconnect", "CONNECT_ERROR", false);
            break;
        }
        case FrameKind::Event: {
            if (phase_ != Phase::Connected)
                break;
            // Relies on the reader to pass only arrays that start with a string: `get_ref` throws
            // on another type. `name` points into `frame.data`, so it must be copied into the
            // delivery before the packet is moved out below.
            const auto& name = frame.data[0].get_ref<const std::string&>();
            if (protocol::IsStateEventName(name)) {
                engine::Log::Warning(
                    "Socket.IO: ignored a server event named like a state event: {}",
                    Printable(name));
                break;
            }
            Delivery d;
            d.name = name;
            d.packet = std::move(frame.data);
            handoff_.DeliverServerEvent(std::move(d));
            break;
        }
        case FrameKind::BinaryStarted:
            engine::Log::Info("Socket.IO: skipping binary packet '{}' with {} attachments",
                              Printable(frame.text), frame.attachments);
            break;
        case FrameKind::BinaryDone:
            engine::Log::Info("Socket.IO: ignored binary packet '{}'", Printable(frame.text));
            break;
        case FrameKind::StrayBinary:
            engine::Log::Warning("Socket.IO: ignored a binary frame that no packet announced");
            break;
        case FrameKind::Error:
            engine::Log::Warning("Socket.IO: malformed packet from {}: {}", Printable(url_),
                                 frame.text);
            LoseConnection("parse error", frame.text, true);
            break;
    }
}

// Runs once per attempt, on its open packet. The session is then Opened, not Connected: events
// still wait in the buffer until the server answers the CONNECT sent at the end.
void StrandSession::OnEngineOpen(const protocol::OpenInfo& info) {
    phase_ = Phase::Opened;
    open_ = info;
    if (attemptIsReconnect_) {
        // Saved before the reset because the count goes out with the event: with `attempts_` at 3,
        // "reconnect" carries 3 and the next outage counts from 0 again.
        std::size_t attempt = attempts_;
        attempts_ = 0;
        reconnecting_ = false;
        handoff_.DeliverState("reconnect", attempt);
    }
    ArmPing();
    conn_->Send(protocol::EncodeConnect(auth_), false);
}

void StrandSession::OnSocketConnected(const std::string& sid) {
    phase_ = Phase::Connected;
    connectTimer_.cancel();
    engine::Log::Info("Socket.IO: connected to {}", Printable(url_));
    // Handed over before the buffered events are flushed. Clearing the overflow flag afterwards
    // lets the next outage log its own warning once.
    handoff_.DeliverConnected(sid);
    bufferOverflowLogged_ = false;
    // Moved to a local first, since SendOrBuffer may append to `sendBuffer_` and would otherwise
    // change the container under the loop. The emptied member also lets TrySendNow work again.
    auto buffered = std::move(sendBuffer_);
    sendBuffer_.clear();
    for (auto& frame : buffered)
        SendOrBuffer(std::move(frame));
}

// Sets two forms of one deadline: a timer that fires by itself and a wall-clock time that is
// compared when traffic passes. With an interval of 25 s and a timeout of 20 s, both lie 45 s
// ahead. `open_` must be filled before the call.
void StrandSession::ArmPing() {
    milliseconds deadline = open_.pingInterval + open_.pingTimeout;
    wallDeadline_ = std::chrono::system_clock::now() + deadline;
    pingTimer_.expires_after(deadline);
    pingTimer_.async_wait([this, gen = gen_](boost::system::error_code ec) {
        if (ec || shutdown_ || gen != gen_)
            return;
        LoseConnection("ping timeout", "no ping from the server in time", true);
    });
}

// Before the open packet `wallDeadline_` may be unset or left from an earlier attempt, so only the
// two open phases consult it.
bool StrandSession::WallDeadlinePassed() const {
    return (phase_ == Phase::Opened || phase_ == Phase::Connected) &&
           std::chrono::system_clock::now() > wallDeadline_;
}

// The smaller of our own limit and the server's, if it announced one: 1000000 and 100000 give
// 100000. A frame of exactly that size still passes.
std::size_t StrandSession::SendLimit() const {
    std::size_t limit = options_.maxMessageSize;
    if (open_.maxPayload)
        limit = std::min(limit, *open_.maxPayload);
    return limit;
}

void StrandSession::DrainOutbox() {
    // The batch is taken even during shutdown, which empties the outbox and discards those events.
    std::vector<std::string> batch = handoff_.TakeEmits();
    if (shutdown_)
        return;
    if (phase_ == Phase::Connected && WallDeadlinePassed()) {
        LoseConnection("ping timeout", "the liveness deadline passed on the wall clock", true);
    }
    // SendOrBuffer reads the phase anew for each frame, so the batch is buffered if the check
    // above has ended the connection.
    for (auto& frame : batch)
        SendOrBuffer(std::move(frame));
}

// On false the frame is untouched and the caller can still queue it. Both the buffer and the
// outbox must be empty, or this event would overtake older ones. True means the frame was taken,
// though SendOrBuffer may still drop it for its size.
bool StrandSession::TrySendNow(std::string& frame) {
    if (shutdown_ || phase_ != Phase::Connected || !conn_ || !sendBuffer_.empty() ||
        !handoff_.OutboxEmpty() || WallDeadlinePassed())
        return false;
    SendOrBuffer(std::move(frame));
    return true;
}

void StrandSession::SendOrBuffer(std::string frame) {
    if (phase_ != Phase::Connected || !conn_) {
        Buffer(std::move(frame));
        return;
    }
    // Checked only on the way out, because the server's limit can differ between connections; a
    // buffered frame meets this test when it is flushed.
    if (frame.size() > SendLimit()) {
        engine::Log::Warning("Socket.IO: dropped an event of {} bytes, over the limit of {} bytes",
                             frame.size(), SendLimit());
        return;
    }
    conn_->Send(std::move(frame), false);
}

// Keeps the newest events, in order. With a maximum of 2 and a, b, c arriving, a is removed and b,
// c remain. A maximum of 0 buffers nothing.
void StrandSession::Buffer(std::string frame) {
    if (options_.maxBufferedEmits == 0)
        return;
    if (sendBuffer_.size() >= options_.maxBufferedEmits) {
        sendBuffer_.pop_front();
        if (!bufferOverflowLogged_) {
            engine::Log::Warning(
                "Socket.IO: more than {} events wait for a connection; dropping the oldest",
                options_.maxBufferedEmits);
            bufferOverflowLogged_ = true;
        }
    }
    sendBuffer_.push_back(std::move(frame));
}

}  // namespace socketio::detail
