// Shared pieces of the Socket.IO client tests: a recorder of callbacks as the frame loop sees them,
// a frame-loop pump, and peer start-up on loopback.
#pragma once

#include "PeerProcess.h"
#include "platform/socketio.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sio_test {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Long enough for a loaded two-core machine running sanitizer builds; waits end as soon as the
// condition holds, so a healthy run never pays for it.
inline constexpr std::chrono::milliseconds kWait = 20s;

inline const std::vector<std::string> kStateEvents = {
    "connect",           "disconnect", "error",           "reconnecting",
    "reconnect_attempt", "reconnect",  "reconnect_failed"};

// Every callback in arrival order, with the thread it ran on.
struct Recorder {
    std::vector<Json> packets;
    std::vector<std::thread::id> threads;

    void Listen(socketio::Socket& socket, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            socket.On(name, [this](const Json& packet) {
                packets.push_back(packet);
                threads.push_back(std::this_thread::get_id());
            });
        }
    }
    std::size_t Count(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& p : packets)
            n += p[0] == name ? 1 : 0;
        return n;
    }
    const Json* Last(const std::string& name) const {
        for (auto it = packets.rbegin(); it != packets.rend(); ++it)
            if ((*it)[0] == name)
                return &*it;
        return nullptr;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& p : packets)
            out.push_back(p[0].get<std::string>());
        return out;
    }
};

// Runs the frame loop (Poll every few milliseconds) until pred holds or the time is up.
inline bool PumpUntil(socketio::Manager& manager, const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = kWait) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        manager.Poll();
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(3ms);
    }
}

// Runs the frame loop until the default socket is connected or the time is up.
inline bool PumpUntilConnected(socketio::Manager& manager,
                               std::chrono::milliseconds timeout = kWait) {
    return PumpUntil(manager, [&] { return manager.DefaultSocket().Connected(); }, timeout);
}

// Runs the frame loop for a while (to show that something does not happen).
inline void PumpFor(socketio::Manager& manager, std::chrono::milliseconds duration) {
    PumpUntil(
        manager, [] { return false; }, duration);
}

// Starts tests/peers/telemetry_peer.js and waits for its port.
inline std::unique_ptr<peers::PeerProcess> StartPeer(std::vector<std::string> args, int& port) {
    auto peer = std::make_unique<peers::PeerProcess>(
        peers::PeerProcess::SourceDir(GAME_SOURCE_DIR_FALLBACK), "telemetry_peer.js",
        std::move(args));
    if (!peer->Start()) {
        ADD_FAILURE() << "cannot start the peer: " << peer->Error();
        return nullptr;
    }
    auto listening = peer->WaitForType("listening", kWait);
    if (!listening) {
        ADD_FAILURE() << "the peer did not start listening";
        return nullptr;
    }
    port = (*listening)["port"].get<int>();
    return peer;
}

// Short delays so reconnection tests take a fraction of a second per attempt.
inline socketio::Options FastOptions() {
    socketio::Options o;
    o.reconnectionDelay = 50ms;
    o.reconnectionDelayMax = 200ms;
    o.timeout = 10s;
    return o;
}

inline std::string Url(int port, const char* scheme = "http", const char* host = "127.0.0.1") {
    return std::string(scheme) + "://" + host + ":" + std::to_string(port) + "/publish/";
}

// A loopback port with nothing listening on it (bound once by us, then released).
inline int UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

}  // namespace sio_test
