// Shared pieces of the telemetry tests: a fixture with its own data folder, scripted services and a
// headless engine, an app "restart" that keeps only what a new process would find on disk, a
// frame loop that waits on the network, and the two Node.js peers (the scriptable test peer and
// the development peer) on loopback.
#pragma once

#include "PeerProcess.h"
#include "platform/data_path.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/services/fake/FakeServices.h"
#include "telemetry/AccountManager.h"
#include "telemetry/LogConfig.h"
#include "telemetry/LogManager.h"
#include "telemetry/NetManager.h"
#include "telemetry/RemoteConfigManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace telemetry_test {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Long enough for a loaded two-core machine running sanitizer builds; waits end as soon as their
// condition holds.
inline constexpr std::chrono::milliseconds kWait = 30s;

inline std::string SourceDir() {
    return peers::PeerProcess::SourceDir(GAME_SOURCE_DIR_FALLBACK);
}

// Forgets everything a process holds in memory (identity cache, switches, remote configuration,
// the connection and its queue) after saving the preference store, as quitting and starting the
// app again would.
inline void RestartApp() {
    telemetry::NetManager::Destroy();
    engine::PreferenceStore::Save();
    telemetry::AccountManager::Destroy();
    telemetry::LogConfig::Reset();
    telemetry::RemoteConfigManager::Forget();
    telemetry::LogManager::Reset();
    engine::PreferenceStore::Reload();
}

// Reconnection in a fraction of a second, so peer restarts do not dominate a test.
inline void UseFastReconnection() {
    auto& o = telemetry::NetManager::Instance().connectionOptions;
    o.reconnectionDelay = 50ms;
    o.reconnectionDelayMax = 300ms;
    o.timeout = 10s;
}

inline std::string Url(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/publish/";
}

inline Json ReadJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Json();
    return Json::parse(in, nullptr, false);
}

// A fresh data folder, scripted services and a headless engine that drains them, per test.
class TelemetryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* root = std::getenv("GAME_DATA_DIR");
        std::string base =
            (std::filesystem::path(root && *root ? root : "/tmp") / "telemetry-XXXXXX");
        std::filesystem::create_directories(std::filesystem::path(base).parent_path());
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dataDir_ = name.data();
        engine::SetDataPath(dataDir_);
        RestartApp();
        StartGame();
    }

    // A new engine (the game's process start), draining the services and the connection.
    void StartGame() {
        engine_ = std::make_unique<engine::Engine>();
        engine_->MakeCurrent();
        services::AttachTo(*engine_);
        engine_->AddFrameHook(engine::FramePhase::Events, [] {
            if (auto* net = telemetry::NetManager::Existing())
                net->Poll();
        });
        runner_ = std::make_unique<engine::HeadlessRunner>(*engine_, 1.0 / 60.0);
    }
    // An orderly quit: the engine goes down with every object in it.
    void QuitGame() {
        runner_.reset();
        engine_.reset();
    }

    void TearDown() override {
        QuitGame();
        telemetry::NetManager::Destroy();
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }

    // One frame of the game, then a short sleep so the network thread gets its turn.
    void Frame() {
        runner_->RunFrame();
        std::this_thread::sleep_for(2ms);
    }

    bool FramesUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kWait) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            Frame();
            if (pred())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }
    }

    void FramesFor(std::chrono::milliseconds duration) {
        FramesUntil([] { return false; }, duration);
    }

    bool Online() { return telemetry::NetManager::Instance().IsOnline(); }
    bool Connected() {
        auto* m = telemetry::NetManager::Instance().Connection();
        return m && m->DefaultSocket().Connected();
    }

    std::filesystem::path CacheFile() const { return dataDir_ / "ImportantMessage"; }

    services::fake::ScopedFakeServices fakes_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<engine::HeadlessRunner> runner_;
    std::filesystem::path dataDir_;
};

// A Node.js peer and the records it reports.
class Peer {
  public:
    // The scriptable test peer: reports connections (with the handshake URL) and events, and
    // emits what it is told to.
    static std::unique_ptr<Peer> TestPeer(int port = 0) {
        return Start("telemetry_peer.js", {"--mode", "sio", "--port", std::to_string(port)});
    }
    // The development peer: answers the session opening by itself, sends configuration when
    // asked on its input.
    static std::unique_ptr<Peer> DevelopmentPeer(int port = 0) {
        return Start("tools/telemetry-peer/telemetry-peer.js",
                     {"--json", "--port", std::to_string(port)});
    }

    int port() const { return port_; }
    peers::PeerProcess& process() { return *process_; }

    // Events with this name that the peer received, in order (the argument of each).
    std::vector<Json> Received(const std::string& event) const {
        std::vector<Json> out;
        for (const Json& line : process_->Lines()) {
            std::string type = line.value("type", "");
            if (type == "event" && line.value("name", "") == event)
                out.push_back(line["args"].empty() ? Json() : line["args"][0]);
            else if (type == "record" && line.value("event", "") == event)
                out.push_back(line["arg"]);
        }
        return out;
    }
    // Whether the peer received an event of the name from the socket with this id.
    bool ReceivedFrom(const std::string& event, const std::string& socketId) const {
        for (const Json& line : process_->Lines()) {
            std::string type = line.value("type", "");
            bool named = (type == "event" && line.value("name", "") == event) ||
                         (type == "record" && line.value("event", "") == event);
            if (named && line.value("id", "") == socketId)
                return true;
        }
        return false;
    }
    // Handshakes in order: each connection's report.
    std::vector<Json> Connections() const {
        std::vector<Json> out;
        for (const Json& line : process_->Lines()) {
            std::string type = line.value("type", "");
            if (type == "connection" || type == "handshake")
                out.push_back(line);
        }
        return out;
    }
    // Waits until the peer has received `count` events of the name.
    bool WaitForReceived(const std::string& event, size_t count = 1,
                         std::chrono::milliseconds timeout = kWait) const {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Received(event).size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // The test peer sends an event with one argument to every connected client.
    void Emit(const std::string& event, const Json& arg) {
        process_->Send({{"cmd", "emit"}, {"event", event}, {"args", Json::array({arg})}});
    }
    // The development peer takes text commands.
    void Command(const std::string& line) { process_->SendLine(line); }

    void Kill() { process_->Stop(); }

  private:
    static std::unique_ptr<Peer> Start(const std::string& script, std::vector<std::string> args) {
        auto peer = std::unique_ptr<Peer>(new Peer());
        peer->process_ = std::make_unique<peers::PeerProcess>(SourceDir(), script, std::move(args));
        if (!peer->process_->Start()) {
            ADD_FAILURE() << "cannot start " << script << ": " << peer->process_->Error();
            return nullptr;
        }
        auto listening = peer->process_->WaitForType("listening", kWait);
        if (!listening) {
            ADD_FAILURE() << script << " did not start listening";
            return nullptr;
        }
        peer->port_ = (*listening)["port"].get<int>();
        return peer;
    }
    Peer() = default;

    std::unique_ptr<peers::PeerProcess> process_;
    int port_ = 0;
};

}  // namespace telemetry_test
