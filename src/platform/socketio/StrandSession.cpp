// The session's lifecycle on the strand: the I/O thread, opening and closing, connection
// attempts with their name lookup and timeout, losing a connection, and reconnection with backoff.
#include "platform/socketio/StrandSession.h"

#include "platform/log.h"

#include <boost/asio/post.hpp>

#include <exception>
#include <future>
#include <system_error>
#include <utility>

namespace socketio::detail {

namespace asio = boost::asio;
using protocol::Printable;
using std::chrono::milliseconds;

namespace {

// How long a client-side close may wait for the server's close frame before the socket is cut.
constexpr milliseconds kCloseGrace{2000};
// How often Poll() asks the I/O thread to compare the liveness deadline with the wall clock.
constexpr milliseconds kWallCheckInterval{1000};

bool IsReconnectReason(std::string_view reason) {
    return reason == "ping timeout" || reason == "transport close" || reason == "transport error" ||
           reason == "parse error" || reason == "timeout";
}

}  // namespace

std::unique_ptr<Session> MakeSession(std::string url, Options options) {
    return std::make_unique<StrandSession>(std::move(url), std::move(options));
}

StrandSession::StrandSession(std::string url, Options options)
    : Session(options),
      strand_(asio::make_strand(LockingExecutor(ioc_.get_executor(), &lock_))),
      work_(asio::make_work_guard(ioc_)),
      url_(std::move(url)),
      options_(std::move(options)),
      connectTimer_(strand_),
      pingTimer_(strand_),
      reconnectTimer_(strand_),
      closeTimer_(strand_) {
    endpoint_ = protocol::ParseUrl(url_, urlError_);
    if (!endpoint_) {
        engine::Log::Error("Socket.IO: unusable server URL '{}': {}", Printable(url_), urlError_);
    }
    handoff_.SetInitialQuery(options_.query);
    if (!options_.auth.empty()) {
        nlohmann::json auth = nlohmann::json::parse(options_.auth, nullptr, false);
        if (auth.is_object()) {
            // Sent as we serialise it, so no stray whitespace or trailing text reaches the wire.
            auth_ = auth.dump();
        } else {
            engine::Log::Error(
                "Socket.IO: the auth setting is not a JSON object; CONNECT goes without it");
        }
    }
    if (endpoint_)
        dialer_ = MakeWebSocketDialer(strand_, *endpoint_, options_);
    thread_ = std::thread([this] {
        for (;;) {
            try {
                ioc_.run();
                return;
            } catch (const std::exception& e) {
                engine::Log::Error("Socket.IO: I/O handler failed: {}", e.what());
            }
        }
    });
}

StrandSession::~StrandSession() {
    // After this no lookup answer is posted into the io_context that is about to go.
    lookup_.Cancel();
    asio::post(strand_, [this] { Shutdown(); });
    work_.reset();
    thread_.join();
}

void StrandSession::Open() {
    asio::post(strand_, [this] { DoOpen(); });
}

void StrandSession::Close() {
    asio::post(strand_, [this] { DoClose(); });
}

bool StrandSession::CloseAndWait(milliseconds limit) {
    // Shared with the strand, which may finish the close after this wait has given up.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    asio::post(strand_, [this, done] { DoClose([done] { done->set_value(); }); });
    return finished.wait_for(limit) == std::future_status::ready;
}

void StrandSession::Emit(std::string frame) {
    // When the I/O thread is idle the frame loop writes the event itself: waking a sleeping
    // thread costs more than the write (tens of microseconds on a many-core machine whose idle
    // cores sleep deeply) and, on a phone, the power of waking a core. It never waits for the
    // lock: a busy session takes the event through the outbox instead.
    {
        std::unique_lock lock(lock_, std::try_to_lock);
        if (lock.owns_lock() && TrySendNow(frame))
            return;
    }
    // One drain per batch: a burst of emits costs one hand-off, not one per event.
    if (handoff_.PushEmit(std::move(frame)))
        asio::post(strand_, [this] { DrainOutbox(); });
}

void StrandSession::Tick() {
    auto now = std::chrono::duration_cast<milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    auto last = lastWallCheck_.load(std::memory_order_relaxed);
    if (now - last < kWallCheckInterval.count())
        return;
    lastWallCheck_.store(now, std::memory_order_relaxed);
    asio::post(strand_, [this] {
        if (WallDeadlinePassed()) {
            LoseConnection("ping timeout", "the liveness deadline passed on the wall clock", true);
        }
    });
}

void StrandSession::DoOpen() {
    if (shutdown_)
        return;
    if (!endpoint_) {
        handoff_.DeliverError("unusable server URL: " + urlError_);
        return;
    }
    if (phase_ != Phase::Idle || reconnecting_)
        return;
    skipReconnect_ = false;
    StartAttempt(false);
}

void StrandSession::DoClose(std::function<void()> closed) {
    if (shutdown_) {
        if (closed)
            closed();
        return;
    }
    skipReconnect_ = true;
    reconnecting_ = false;
    attempts_ = 0;
    ++reconnectGen_;
    reconnectTimer_.cancel();
    if (phase_ == Phase::Idle) {
        if (closed)
            closed();
        return;
    }
    bool wasConnected = phase_ == Phase::Connected;
    connectTimer_.cancel();
    pingTimer_.cancel();
    if (wasConnected && conn_) {
        // Queued emits go out first, then the namespace DISCONNECT, then the WebSocket close.
        conn_->Send(std::string(protocol::kDisconnectPacket), false);
        conn_->CloseGracefully(std::move(closed));
        closing_.push_back(conn_);
        closeTimer_.expires_after(kCloseGrace);
        closeTimer_.async_wait([this](boost::system::error_code ec) {
            if (ec)
                return;
            for (auto& c : closing_)
                c->Abort();
            closing_.clear();
        });
        conn_.reset();
    } else {
        AbortConnection();
        if (closed)
            closed();
    }
    ++gen_;
    phase_ = Phase::Idle;
    engine::Log::Info("Socket.IO: closed the connection to {}", Printable(url_));
    if (wasConnected)
        handoff_.DeliverDisconnected("io client disconnect");
}

void StrandSession::Shutdown() {
    shutdown_ = true;
    skipReconnect_ = true;
    connectTimer_.cancel();
    pingTimer_.cancel();
    reconnectTimer_.cancel();
    closeTimer_.cancel();
    AbortConnection();
    for (auto& c : closing_)
        c->Abort();
    closing_.clear();
}

void StrandSession::AbortConnection() {
    if (conn_) {
        conn_->Abort();
        conn_.reset();
    }
}

void StrandSession::StartAttempt(bool isReconnect) {
    ++gen_;
    phase_ = Phase::Connecting;
    attemptIsReconnect_ = isReconnect;
    reader_ = protocol::FrameReader{};
    open_ = protocol::OpenInfo{};
    conn_ = dialer_->Dial(*this, gen_,
                          protocol::HandshakeTarget(*endpoint_, handoff_.QueryParameters()));
    connectTimer_.expires_after(options_.timeout);
    connectTimer_.async_wait([this, gen = gen_](boost::system::error_code ec) {
        if (ec || shutdown_ || gen != gen_)
            return;
        if (phase_ == Phase::Connecting) {
            OnAttemptFailed(gen, "timeout");
        } else if (phase_ == Phase::Opened) {
            LoseConnection("timeout", "the server did not accept the socket in time", true);
        }
    });
    Resolve(gen_);
}

void StrandSession::Resolve(std::uint64_t gen) {
    boost::system::error_code ec;
    auto address = asio::ip::make_address(endpoint_->host, ec);
    if (!ec) {
        conn_->Start({asio::ip::tcp::endpoint(address, endpoint_->port)});
        return;
    }
    try {
        lookup_.Start(
            endpoint_->host, endpoint_->port,
            [this, gen](Endpoints endpoints, const std::string& error) {
                asio::post(strand_, [this, gen, endpoints = std::move(endpoints), error]() mutable {
                    OnResolved(gen, std::move(endpoints), error);
                });
            });
    } catch (const std::system_error& e) {
        OnAttemptFailed(gen, std::string("cannot start the name lookup: ") + e.what());
    }
}

void StrandSession::OnResolved(std::uint64_t gen, Endpoints endpoints, const std::string& error) {
    if (shutdown_ || gen != gen_ || phase_ != Phase::Connecting)
        return;
    if (endpoints.empty()) {
        OnAttemptFailed(gen, "cannot resolve " + endpoint_->host + ": " +
                                 (error.empty() ? "no address" : error));
        return;
    }
    conn_->Start(std::move(endpoints));
}

void StrandSession::OnAttemptFailed(std::uint64_t gen, const std::string& why) {
    if (shutdown_ || gen != gen_ || phase_ != Phase::Connecting)
        return;
    AbortConnection();
    connectTimer_.cancel();
    phase_ = Phase::Idle;
    // While offline every backoff period fails again: warn once per series, then keep it quiet.
    if (attempts_ <= 1) {
        engine::Log::Warning("Socket.IO: connecting to {} failed: {}", Printable(url_), why);
    } else {
        engine::Log::Info("Socket.IO: reconnection attempt {} to {} failed: {}", attempts_,
                          Printable(url_), why);
    }
    handoff_.DeliverError(why);
    if (attemptIsReconnect_)
        reconnecting_ = false;
    Reconnect();
}

void StrandSession::OnTransportOpen(std::uint64_t) {
    // Nothing to do until the server's open packet arrives.
}

void StrandSession::OnTransportLost(std::uint64_t gen, const std::string& reason,
                                    const std::string& detail) {
    if (shutdown_ || gen != gen_)
        return;
    if (phase_ == Phase::Connecting) {
        OnAttemptFailed(gen, reason + ": " + detail);
        return;
    }
    LoseConnection(reason, detail, true);
}

void StrandSession::LoseConnection(const std::string& reason, const std::string& detail,
                                   bool mayReconnect) {
    if (phase_ == Phase::Idle || phase_ == Phase::Connecting)
        return;
    bool wasConnected = phase_ == Phase::Connected;
    AbortConnection();
    ++gen_;
    connectTimer_.cancel();
    pingTimer_.cancel();
    phase_ = Phase::Idle;
    engine::Log::Warning("Socket.IO: connection to {} lost: {} ({})", Printable(url_), reason,
                         Printable(detail));
    if (wasConnected) {
        handoff_.DeliverDisconnected(reason);
    } else if (mayReconnect) {
        handoff_.DeliverError(reason + ": " + detail);
    }
    attempts_ = 0;
    if (!mayReconnect)
        skipReconnect_ = true;
    if (IsReconnectReason(reason))
        Reconnect();
}

void StrandSession::Reconnect() {
    if (!options_.reconnection || reconnecting_ || skipReconnect_ || shutdown_)
        return;
    if (attempts_ >= options_.reconnectionAttempts) {
        attempts_ = 0;
        engine::Log::Warning("Socket.IO: gave up reconnecting to {}", Printable(url_));
        handoff_.DeliverState("reconnect_failed");
        return;
    }
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    milliseconds delay =
        protocol::BackoffDelay(attempts_, options_.reconnectionDelay, options_.reconnectionDelayMax,
                               options_.randomizationFactor, draw(rng_));
    ++attempts_;
    reconnecting_ = true;
    reconnectTimer_.expires_after(delay);
    reconnectTimer_.async_wait([this, gen = ++reconnectGen_](boost::system::error_code ec) {
        if (ec || shutdown_ || skipReconnect_ || gen != reconnectGen_)
            return;
        handoff_.DeliverState("reconnecting", attempts_);
        handoff_.DeliverState("reconnect_attempt", attempts_);
        StartAttempt(true);
    });
}

}  // namespace socketio::detail
