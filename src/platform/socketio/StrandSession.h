// The Engine.IO / Socket.IO session state machine on the I/O thread's strand: attempts and
// reconnection with backoff (StrandSession.cpp), and the traffic of an open connection: heartbeat,
// liveness, CONNECT and CONNECT_ERROR, events in and out (StrandSessionTraffic.cpp).
#pragma once

#include "platform/socketio/HostLookup.h"
#include "platform/socketio/Protocol.h"
#include "platform/socketio/Session.h"
#include "platform/socketio/Transport.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace socketio::detail {

class StrandSession final : public Session, private TransportEvents {
  public:
    StrandSession(std::string url, Options options);
    // Returns promptly from any state: cancels everything on the strand, then joins the threads.
    ~StrandSession() override;

    void Open() override;
    void Close() override;
    bool CloseAndWait(std::chrono::milliseconds limit) override;
    void Emit(std::string frame) override;
    void Tick() override;

  private:
    enum class Phase { Idle, Connecting, Opened, Connected };

    // TransportEvents, on the strand.
    void OnAttemptFailed(std::uint64_t gen, const std::string& why) override;
    void OnTransportOpen(std::uint64_t gen) override;
    void OnText(std::uint64_t gen, std::string_view text) override;
    void OnBinary(std::uint64_t gen) override;
    void OnTransportLost(std::uint64_t gen, const std::string& reason,
                         const std::string& detail) override;

    // Lifecycle (StrandSession.cpp).
    void DoOpen();
    // `closed` runs once the connection being closed is closed (at once when there is none).
    void DoClose(std::function<void()> closed = {});
    void Shutdown();
    void StartAttempt(bool isReconnect);
    void Resolve(std::uint64_t gen);
    void OnResolved(std::uint64_t gen, Endpoints endpoints, const std::string& error);
    void LoseConnection(const std::string& reason, const std::string& detail, bool mayReconnect);
    void Reconnect();
    void AbortConnection();

    // Traffic (StrandSessionTraffic.cpp).
    void OnEngineOpen(const protocol::OpenInfo& info);
    void OnSocketConnected(const std::string& sid);
    void HandleFrame(protocol::Frame& frame);
    void ArmPing();
    bool WallDeadlinePassed() const;
    void DrainOutbox();
    // Under the lock, on the frame-loop thread: writes the frame now when the connection is up
    // and nothing emitted earlier still waits; false to leave it to the I/O thread.
    bool TrySendNow(std::string& frame);
    void SendOrBuffer(std::string frame);
    void Buffer(std::string frame);
    std::size_t SendLimit() const;

    // Declared first so it outlives every socket and timer below.
    boost::asio::io_context ioc_;
    // Held by every handler on the strand; the frame-loop thread only ever tries it.
    SessionLock lock_;
    Strand strand_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;

    const std::string url_;
    const Options options_;
    std::optional<protocol::Endpoint> endpoint_;
    std::string urlError_;
    std::string auth_;
    std::unique_ptr<Dialer> dialer_;
    HostLookup lookup_;

    // Frame loop only.
    std::atomic<std::int64_t> lastWallCheck_{0};

    // Strand only.
    Phase phase_ = Phase::Idle;
    bool shutdown_ = false;
    bool skipReconnect_ = true;
    bool reconnecting_ = false;
    bool attemptIsReconnect_ = false;
    bool bufferOverflowLogged_ = false;
    std::size_t attempts_ = 0;
    std::uint64_t gen_ = 0;
    std::uint64_t reconnectGen_ = 0;
    std::shared_ptr<Transport> conn_;
    std::vector<std::shared_ptr<Transport>> closing_;
    protocol::FrameReader reader_;
    protocol::OpenInfo open_;
    std::chrono::system_clock::time_point wallDeadline_{};
    std::deque<std::string> sendBuffer_;
    std::mt19937 rng_{std::random_device{}()};
    boost::asio::steady_timer connectTimer_;
    boost::asio::steady_timer pingTimer_;
    boost::asio::steady_timer reconnectTimer_;
    boost::asio::steady_timer closeTimer_;

    std::thread thread_;
};

}  // namespace socketio::detail
