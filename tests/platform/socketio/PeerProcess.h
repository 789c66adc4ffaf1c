// Starts a Node.js peer from tests/peers on loopback, reads its JSON report lines and sends it
// JSON commands; the tests and the benchmark use it to drive a real socket.io server.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace peers {

class PeerProcess {
  public:
    // Runs `node <sourceDir>/tests/peers/<script> args...` with `node` looked up on PATH; a script
    // given with a folder ("tools/telemetry-peer/telemetry-peer.js") is taken from the source
    // folder instead, with the npm packages beside it.
    PeerProcess(std::string sourceDir, std::string script, std::vector<std::string> args);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts the process; false (with `Error()` set) when it cannot run.
    bool Start();
    // Kills the process and waits for it.
    void Stop();
    bool Running() const { return pid_ > 0; }
    const std::string& Error() const { return error_; }

    void Send(const nlohmann::json& command);
    // One line of text, for peers that take typed commands.
    void SendLine(const std::string& line);
    // The first report line at or after `from` that satisfies pred; waits up to timeout.
    std::optional<nlohmann::json> WaitFor(const std::function<bool(const nlohmann::json&)>& pred,
                                          std::chrono::milliseconds timeout, std::size_t from = 0);
    std::optional<nlohmann::json> WaitForType(const std::string& type,
                                              std::chrono::milliseconds timeout,
                                              std::size_t from = 0);
    std::vector<nlohmann::json> Lines() const;
    std::size_t LineCount() const;

    // The environment's GAME_SOURCE_DIR, or the fallback when unset.
    static std::string SourceDir(const char* fallback = nullptr);

  private:
    void ReadLoop(int fd);

    std::string sourceDir_;
    std::string script_;
    std::vector<std::string> args_;
    std::string error_;
    int pid_ = -1;
    int stdinFd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<nlohmann::json> lines_;
};

}  // namespace peers
