// Throughput and round trip of our Socket.IO client beside the npm socket.io-client in Node.js,
// both against the same loopback socket.io peer in the same run; prints both and the ratios.
//   bench_socketio [events] [round trips] [rounds]
#include "PeerProcess.h"
#include "platform/log.h"
#include "platform/socketio.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Figures {
    double eventsPerSecond = 0;
    double rttMedianUs = 0;
    double rttP99Us = 0;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

// Runs the frame loop until pred holds: waits on the callback queue instead of sleeping, so the
// measured round trip is the client's, not a frame period.
template <class Pred>
bool PollUntil(socketio::Manager& manager, Pred pred, std::chrono::seconds timeout = 60s) {
    auto deadline = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() > deadline)
            return false;
        manager.WaitForCallbacks(100ms);
        manager.Poll();
    }
    return true;
}

bool RunOurs(int port, int events, int rtts, int warmup, Figures& out) {
    socketio::Options options;
    options.reconnection = false;
    options.maxBufferedEmits = static_cast<std::size_t>(events) + 10;
    socketio::Manager manager("http://127.0.0.1:" + std::to_string(port) + "/publish/", options);
    auto& socket = manager.DefaultSocket();
    bool done = false;
    long echoed = -1;
    socket.On("bench_done", [&](const Json&) { done = true; });
    socket.On("echo", [&](const Json& packet) { echoed = packet[1]["seq"].get<long>(); });
    manager.Open();
    if (!PollUntil(manager, [&] { return socket.Connected(); }))
        return false;

    auto t0 = Clock::now();
    socket.Emit("bench_reset", events);
    for (int i = 0; i < events; ++i) {
        socket.Emit("bench",
                    Json{{"i", i}, {"level", "song_3"}, {"score", 12345}, {"perfect", true}});
    }
    if (!PollUntil(manager, [&] { return done; }))
        return false;
    out.eventsPerSecond = events / std::chrono::duration<double>(Clock::now() - t0).count();

    std::vector<double> samples;
    for (int i = 0; i < warmup + rtts; ++i) {
        auto start = Clock::now();
        socket.Emit("echo", Json{{"seq", i}});
        if (!PollUntil(manager, [&] { return echoed == i; }))
            return false;
        if (i >= warmup) {
            samples.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    out.rttMedianUs = Percentile(samples, 0.5);
    out.rttP99Us = Percentile(samples, 0.99);
    manager.Close();
    return true;
}

bool RunReference(const std::string& sourceDir, int port, int events, int rtts, int warmup,
                  Figures& out) {
    peers::PeerProcess client(sourceDir, "reference_client.js",
                              {"--url", "http://127.0.0.1:" + std::to_string(port), "--path",
                               "/publish/", "--count", std::to_string(events), "--rtt",
                               std::to_string(rtts), "--warmup", std::to_string(warmup)});
    if (!client.Start()) {
        std::fprintf(stderr, "bench_socketio: %s\n", client.Error().c_str());
        return false;
    }
    auto result = client.WaitFor(
        [](const Json& j) {
            return j.value("type", "") == "result" || j.value("type", "") == "error";
        },
        180s);
    if (!result || (*result)["type"] != "result") {
        std::fprintf(stderr, "bench_socketio: the reference client failed: %s\n",
                     result ? result->dump().c_str() : "no answer");
        return false;
    }
    out.eventsPerSecond = (*result)["eventsPerSecond"].get<double>();
    auto samples = (*result)["rttUs"].get<std::vector<double>>();
    out.rttMedianUs = Percentile(samples, 0.5);
    out.rttP99Us = Percentile(samples, 0.99);
    return true;
}

// One thread waking another that sleeps on a condition variable, one way, in microseconds: our
// round trip pays this once more than a single-threaded client does (the I/O thread hands the
// reply to the thread waiting for it). It is small where cores stay awake (a busy or small
// machine) and large where idle cores sleep deeply (an idle many-core machine), which is why the
// round-trip ratio differs by machine.
double WakeLatencyUs(int samples) {
    std::mutex mutex;
    std::condition_variable cv;
    int turn = 0;  // even: the main thread's, odd: the other's
    Clock::time_point sent;
    std::vector<double> oneWay;
    std::thread other([&] {
        for (int i = 0; i < samples; ++i) {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return turn % 2 == 1; });
            oneWay.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            ++turn;
            cv.notify_all();
        }
    });
    for (int i = 0; i < samples; ++i) {
        std::unique_lock lock(mutex);
        sent = Clock::now();
        ++turn;
        cv.notify_all();
        cv.wait(lock, [&] { return turn % 2 == 0; });
        lock.unlock();
        // Let the other thread's core go idle, as the I/O thread's does between round trips.
        std::this_thread::sleep_for(200us);
    }
    other.join();
    return Percentile(oneWay, 0.5);
}

double Median(std::vector<double> v) {
    return Percentile(std::move(v), 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    int events = argc > 1 ? std::atoi(argv[1]) : 100000;
    int rtts = argc > 2 ? std::atoi(argv[2]) : 2000;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const int warmup = 200;
    if (events <= 0 || rtts <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_socketio [events] [round trips] [rounds]\n");
        return 2;
    }
    engine::Log::SetMinimumLevel(engine::LogLevel::Warning);

    std::string sourceDir = peers::PeerProcess::SourceDir(GAME_SOURCE_DIR_FALLBACK);
    peers::PeerProcess peer(sourceDir, "telemetry_peer.js", {"--mode", "sio"});
    if (!peer.Start()) {
        std::fprintf(stderr, "bench_socketio: %s\n", peer.Error().c_str());
        return 1;
    }
    auto listening = peer.WaitForType("listening", 30s);
    if (!listening) {
        std::fprintf(stderr, "bench_socketio: the peer did not start\n");
        return 1;
    }
    int port = (*listening)["port"].get<int>();

    // Alternate the two clients so that neither always runs on a warmer peer.
    std::vector<double> ourRate, ourMedian, ourP99, refRate, refMedian, refP99;
    for (int round = 0; round < rounds; ++round) {
        Figures ours;
        Figures reference;
        if (!RunReference(sourceDir, port, events, rtts, warmup, reference))
            return 1;
        if (!RunOurs(port, events, rtts, warmup, ours)) {
            std::fprintf(stderr, "bench_socketio: our client did not finish\n");
            return 1;
        }
        ourRate.push_back(ours.eventsPerSecond);
        ourMedian.push_back(ours.rttMedianUs);
        ourP99.push_back(ours.rttP99Us);
        refRate.push_back(reference.eventsPerSecond);
        refMedian.push_back(reference.rttMedianUs);
        refP99.push_back(reference.rttP99Us);
        std::printf(
            "round %d: ours %.0f events/s, rtt median %.1f us, p99 %.1f us | "
            "reference %.0f events/s, rtt median %.1f us, p99 %.1f us\n",
            round + 1, ours.eventsPerSecond, ours.rttMedianUs, ours.rttP99Us,
            reference.eventsPerSecond, reference.rttMedianUs, reference.rttP99Us);
    }

    double rate = Median(ourRate), refRateM = Median(refRate);
    double median = Median(ourMedian), refMedianM = Median(refMedian);
    double p99 = Median(ourP99), refP99M = Median(refP99);
    std::printf(
        "\nSocket.IO client, %d events of ~60 bytes and %d echoed round trips, median of %d "
        "rounds\n",
        events, rtts, rounds);
    std::printf("%-22s %14s %14s %10s  %s\n", "figure", "ours", "socket.io-client", "ratio",
                "target");
    std::printf("%-22s %14.0f %14.0f %10.2f  %s\n", "throughput (events/s)", rate, refRateM,
                rate / refRateM, "ours/ref >= 1.00");
    std::printf("%-22s %14.1f %14.1f %10.2f  %s\n", "round trip median (us)", median, refMedianM,
                median / refMedianM, "ours/ref <= 1.20");
    std::printf("%-22s %14.1f %14.1f %10.2f  %s\n", "round trip p99 (us)", p99, refP99M,
                p99 / refP99M, "ours/ref <= 1.20");
    std::printf("%-22s %14.1f  (one thread waking another; our round trip pays it once more)\n",
                "thread wake-up (us)", WakeLatencyUs(2000));
    return 0;
}
