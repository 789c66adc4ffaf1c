// The Socket.IO session of the browser build: the same Engine.IO v4 / Socket.IO v5 protocol code
// as the desktop's, over the page's WebSocket. The page has one thread: the socket's events and
// the timers (connect timeout, heartbeat, reconnection backoff) are browser callbacks that run
// between frames and reach the game through the same queues as on the desktop.
#include "platform/log.h"
#include "platform/socketio/Protocol.h"
#include "platform/socketio/Session.h"

#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include <deque>
#include <optional>
#include <random>
#include <string_view>

namespace socketio::detail {
namespace {

using protocol::Printable;
using std::chrono::milliseconds;

bool IsReconnectReason(std::string_view reason) {
    return reason == "ping timeout" || reason == "transport close" || reason == "transport error" ||
           reason == "parse error";
}

class WebSocketSession final : public Session {
  public:
    WebSocketSession(std::string url, Options options)
        : Session(options), url_(std::move(url)), options_(std::move(options)) {
        endpoint_ = protocol::ParseUrl(url_, urlError_);
        handoff_.SetInitialQuery(options_.query);
        auth_ = options_.auth;
    }
    ~WebSocketSession() override {
        skipReconnect_ = true;
        ClearTimers();
        Abort();
    }

    void Open() override {
        if (!endpoint_) {
            handoff_.DeliverError("unusable server URL: " + urlError_);
            return;
        }
        if (phase_ != Phase::Idle || reconnecting_)
            return;
        skipReconnect_ = false;
        StartAttempt(false);
    }

    void Close() override {
        skipReconnect_ = true;
        reconnecting_ = false;
        attempts_ = 0;
        Clear(reconnectTimer_);
        if (phase_ == Phase::Idle)
            return;
        const bool wasConnected = phase_ == Phase::Connected;
        if (wasConnected)
            Send(std::string(protocol::kDisconnectPacket));
        Clear(connectTimer_);
        Clear(pingTimer_);
        if (socket_ > 0) {
            // The browser sends what was queued before it closes the socket.
            emscripten_websocket_close(socket_, 1000, "");
            emscripten_websocket_delete(socket_);
            socket_ = 0;
        }
        phase_ = Phase::Idle;
        engine::Log::Info("Socket.IO: closed the connection to {}", Printable(url_));
        if (wasConnected)
            handoff_.DeliverDisconnected("io client disconnect");
    }

    bool CloseAndWait(std::chrono::milliseconds) override {
        // The page cannot wait: its socket sends what it holds as it closes.
        Close();
        return true;
    }

    void Emit(std::string frame) override {
        if (phase_ == Phase::Connected && socket_ > 0) {
            SendEvent(std::move(frame));
            return;
        }
        if (options_.maxBufferedEmits == 0)
            return;
        if (buffer_.size() >= options_.maxBufferedEmits) {
            buffer_.pop_front();
            if (!overflowLogged_)
                engine::Log::Warning("Socket.IO: offline buffer full; dropping the oldest events");
            overflowLogged_ = true;
        }
        buffer_.push_back(std::move(frame));
    }

    void Tick() override {}

  private:
    enum class Phase { Idle, Connecting, Opened, Connected };

    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void*) { return EM_TRUE; }
    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
        auto* self = static_cast<WebSocketSession*>(user);
        if (e->socket != self->socket_)
            return EM_TRUE;
        if (e->isText) {
            // The text arrives with its terminating zero counted.
            std::string_view text(reinterpret_cast<const char*>(e->data),
                                  e->numBytes > 0 ? e->numBytes - 1 : 0);
            self->OnText(text);
        } else {
            self->OnBinary();
        }
        return EM_TRUE;
    }
    static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent* e, void* user) {
        auto* self = static_cast<WebSocketSession*>(user);
        if (e->socket == self->socket_)
            self->Lost("transport error", "the page's WebSocket reported an error");
        return EM_TRUE;
    }
    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
        auto* self = static_cast<WebSocketSession*>(user);
        if (e->socket == self->socket_)
            self->Lost("transport close", "the WebSocket closed with code " + std::to_string(e->code));
        return EM_TRUE;
    }

    void StartAttempt(bool isReconnect) {
        phase_ = Phase::Connecting;
        attemptIsReconnect_ = isReconnect;
        reader_ = protocol::FrameReader{};
        open_ = protocol::OpenInfo{};
        const std::string target = protocol::HandshakeTarget(*endpoint_, handoff_.QueryParameters());
        std::string host = endpoint_->host.find(':') != std::string::npos
                               ? "[" + endpoint_->host + "]"
                               : endpoint_->host;
        const std::string address = std::string(endpoint_->tls ? "wss://" : "ws://") + host + ":" +
                                    std::to_string(endpoint_->port) + target;
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = address.c_str();
        attributes.protocols = nullptr;
        attributes.createOnMainThread = EM_TRUE;
        const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
        if (socket <= 0) {
            AttemptFailed("the page cannot open a WebSocket to " + Printable(address));
            return;
        }
        socket_ = socket;
        emscripten_websocket_set_onopen_callback(socket, this, OnOpen);
        emscripten_websocket_set_onmessage_callback(socket, this, OnMessage);
        emscripten_websocket_set_onerror_callback(socket, this, OnError);
        emscripten_websocket_set_onclose_callback(socket, this, OnClose);
        connectTimer_ = After(options_.timeout, [](WebSocketSession& s) {
            s.connectTimer_ = 0;
            if (s.phase_ == Phase::Connecting)
                s.AttemptFailed("timeout");
            else if (s.phase_ == Phase::Opened)
                s.LoseConnection("timeout", "the server did not accept the socket in time", true);
        });
    }

    void OnText(std::string_view text) {
        protocol::Frame frame = reader_.OnText(text);
        if (phase_ == Phase::Connecting) {
            if (frame.kind == protocol::FrameKind::Open)
                OnEngineOpen(frame.open);
            else if (frame.kind == protocol::FrameKind::Error)
                AttemptFailed("parse error: " + frame.text);
            else
                AttemptFailed("parse error: the first packet is not the open packet");
            return;
        }
        HandleFrame(frame);
    }

    void OnBinary() {
        if (phase_ == Phase::Connecting) {
            AttemptFailed("parse error: a binary frame before the open packet");
            return;
        }
        protocol::Frame frame = reader_.OnBinary();
        HandleFrame(frame);
    }

    void OnEngineOpen(const protocol::OpenInfo& info) {
        phase_ = Phase::Opened;
        open_ = info;
        if (attemptIsReconnect_) {
            const std::size_t attempt = attempts_;
            attempts_ = 0;
            reconnecting_ = false;
            handoff_.DeliverState("reconnect", attempt);
        }
        ArmPing();
        Send(protocol::EncodeConnect(auth_));
    }

    void HandleFrame(protocol::Frame& frame) {
        using protocol::FrameKind;
        switch (frame.kind) {
            case FrameKind::Ping:
                Send(std::string(protocol::kPongPacket));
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
                if (phase_ == Phase::Opened)
                    OnSocketConnected(frame.text);
                break;
            case FrameKind::ConnectWithoutId:
                engine::Log::Error(
                    "Socket.IO: {} answered CONNECT without a socket id (a v2 server?)",
                    Printable(url_));
                handoff_.DeliverError("the server answered CONNECT without a socket id");
                LoseConnection("io server disconnect", "CONNECT answer without sid", false);
                break;
            case FrameKind::Disconnect:
                LoseConnection("io server disconnect", "the server disconnected the socket", false);
                break;
            case FrameKind::ConnectError: {
                nlohmann::json data = nullptr;
                std::string message;
                if (frame.data.is_string()) {
                    message = frame.data.get<std::string>();
                } else {
                    auto m = frame.data.find("message");
                    message = (m != frame.data.end() && m->is_string()) ? m->get<std::string>()
                                                                        : "connection refused";
                    auto d = frame.data.find("data");
                    if (d != frame.data.end())
                        data = *d;
                }
                engine::Log::Warning("Socket.IO: {} refused the socket: {}", Printable(url_),
                                     Printable(message));
                handoff_.DeliverError(message, std::move(data));
                LoseConnection("io server disconnect", "CONNECT_ERROR", false);
                break;
            }
            case FrameKind::Event: {
                if (phase_ != Phase::Connected)
                    break;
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
            case FrameKind::BinaryDone:
                engine::Log::Info("Socket.IO: skipping binary packet '{}'", Printable(frame.text));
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

    void OnSocketConnected(const std::string& sid) {
        phase_ = Phase::Connected;
        Clear(connectTimer_);
        engine::Log::Info("Socket.IO: connected to {}", Printable(url_));
        handoff_.DeliverConnected(sid);
        overflowLogged_ = false;
        std::deque<std::string> buffered = std::move(buffer_);
        buffer_.clear();
        for (auto& frame : buffered)
            SendEvent(std::move(frame));
    }

    void ArmPing() {
        Clear(pingTimer_);
        pingTimer_ = After(open_.pingInterval + open_.pingTimeout, [](WebSocketSession& s) {
            s.pingTimer_ = 0;
            s.LoseConnection("ping timeout", "no ping from the server in time", true);
        });
    }

    std::size_t SendLimit() const {
        std::size_t limit = options_.maxMessageSize;
        if (open_.maxPayload)
            limit = std::min(limit, *open_.maxPayload);
        return limit;
    }

    void SendEvent(std::string frame) {
        if (frame.size() > SendLimit()) {
            engine::Log::Warning(
                "Socket.IO: dropped an event of {} bytes, over the limit of {} bytes",
                frame.size(), SendLimit());
            return;
        }
        Send(std::move(frame));
    }

    void Send(std::string frame) {
        if (socket_ > 0)
            emscripten_websocket_send_utf8_text(socket_, frame.c_str());
    }

    void Abort() {
        if (socket_ > 0) {
            emscripten_websocket_close(socket_, 1000, "");
            emscripten_websocket_delete(socket_);
            socket_ = 0;
        }
    }

    void AttemptFailed(const std::string& why) {
        if (phase_ != Phase::Connecting)
            return;
        Abort();
        Clear(connectTimer_);
        phase_ = Phase::Idle;
        if (attempts_ <= 1)
            engine::Log::Warning("Socket.IO: connecting to {} failed: {}", Printable(url_), why);
        else
            engine::Log::Info("Socket.IO: reconnection attempt {} to {} failed: {}", attempts_,
                              Printable(url_), why);
        handoff_.DeliverError(why);
        if (attemptIsReconnect_)
            reconnecting_ = false;
        Reconnect();
    }

    void Lost(const std::string& reason, const std::string& detail) {
        if (phase_ == Phase::Connecting) {
            AttemptFailed(reason + ": " + detail);
            return;
        }
        LoseConnection(reason, detail, true);
    }

    void LoseConnection(const std::string& reason, const std::string& detail, bool mayReconnect) {
        if (phase_ == Phase::Idle || phase_ == Phase::Connecting)
            return;
        const bool wasConnected = phase_ == Phase::Connected;
        Abort();
        Clear(connectTimer_);
        Clear(pingTimer_);
        phase_ = Phase::Idle;
        engine::Log::Warning("Socket.IO: connection to {} lost: {} ({})", Printable(url_), reason,
                             Printable(detail));
        if (wasConnected)
            handoff_.DeliverDisconnected(reason);
        else if (mayReconnect)
            handoff_.DeliverError(reason + ": " + detail);
        attempts_ = 0;
        if (!mayReconnect)
            skipReconnect_ = true;
        if (IsReconnectReason(reason))
            Reconnect();
    }

    void Reconnect() {
        if (!options_.reconnection || reconnecting_ || skipReconnect_)
            return;
        if (attempts_ >= options_.reconnectionAttempts) {
            attempts_ = 0;
            engine::Log::Warning("Socket.IO: gave up reconnecting to {}", Printable(url_));
            handoff_.DeliverState("reconnect_failed");
            return;
        }
        std::uniform_real_distribution<double> draw(0.0, 1.0);
        const milliseconds delay = protocol::BackoffDelay(
            attempts_, options_.reconnectionDelay, options_.reconnectionDelayMax,
            options_.randomizationFactor, draw(rng_));
        ++attempts_;
        reconnecting_ = true;
        reconnectTimer_ = After(delay, [](WebSocketSession& s) {
            s.reconnectTimer_ = 0;
            if (s.skipReconnect_)
                return;
            s.handoff_.DeliverState("reconnecting", s.attempts_);
            s.handoff_.DeliverState("reconnect_attempt", s.attempts_);
            s.StartAttempt(true);
        });
    }

    // Browser timers: each carries the session and what to do; cleared ones never run.
    struct Timer {
        WebSocketSession* session;
        void (*run)(WebSocketSession&);
    };
    static void RunTimer(void* user) {
        auto* t = static_cast<Timer*>(user);
        Timer copy = *t;
        auto& timers = copy.session->timers_;
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->second == t) {
                timers.erase(it);
                break;
            }
        }
        delete t;
        copy.run(*copy.session);
    }
    long After(milliseconds delay, void (*run)(WebSocketSession&)) {
        auto* t = new Timer{this, run};
        const long id = emscripten_set_timeout(&RunTimer, static_cast<double>(delay.count()), t);
        timers_.emplace_back(id, t);
        return id;
    }
    void Clear(long& id) {
        if (id == 0)
            return;
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->first == id) {
                emscripten_clear_timeout(id);
                delete it->second;
                timers_.erase(it);
                break;
            }
        }
        id = 0;
    }
    void ClearTimers() {
        Clear(connectTimer_);
        Clear(pingTimer_);
        Clear(reconnectTimer_);
    }

    const std::string url_;
    const Options options_;
    std::optional<protocol::Endpoint> endpoint_;
    std::string urlError_;
    std::string auth_;
    Phase phase_ = Phase::Idle;
    bool skipReconnect_ = true;
    bool reconnecting_ = false;
    bool attemptIsReconnect_ = false;
    bool overflowLogged_ = false;
    std::size_t attempts_ = 0;
    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    protocol::FrameReader reader_;
    protocol::OpenInfo open_;
    std::deque<std::string> buffer_;
    std::mt19937 rng_{std::random_device{}()};
    long connectTimer_ = 0;
    long pingTimer_ = 0;
    long reconnectTimer_ = 0;
    std::vector<std::pair<long, Timer*>> timers_;
};

}  // namespace

std::unique_ptr<Session> MakeSession(std::string url, Options options) {
    return std::make_unique<WebSocketSession>(std::move(url), std::move(options));
}

}  // namespace socketio::detail
