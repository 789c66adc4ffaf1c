// What telemetry costs the game: the frame thread's time per LogManager.LogLevel online, offline
// and for an important record while offline (with the cache write), and the whole client's CPU
// time per 1,000 level records beside the npm socket.io-client's against the same development
// peer in the same run.
//   bench_telemetry [calls] [records] [rounds]
#include "PeerProcess.h"
#include "platform/data_path.h"
#include "platform/log.h"
#include "platform/services/desktop/DesktopServices.h"
#include "telemetry/CSRecords.h"
#include "telemetry/LogManager.h"
#include "telemetry/NetManager.h"

#include <sys/resource.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using telemetry::LevelDifficulty;
using telemetry::LogManager;
using telemetry::NetManager;
using telemetry::PassLevelStatus;

// Works on its own copy, so the caller's samples keep their order. Picks the nearest sample and
// does not interpolate: of five values, p 0.9 gives 0.9 * 4 + 0.5 = 4.1, so index 4, the largest;
// of four, p 0.5 gives index 2, the upper of the middle pair. No samples give 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    auto index = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

// User and system time of this process with all its threads, so the I/O thread is counted. The
// peer and the reference client are processes of their own and stay out of it. Only the difference
// of two readings is of use.
double CpuMicros() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Frame-thread microseconds of each call.
template <class F>
std::vector<double> TimeEach(int calls, F&& call) {
    std::vector<double> out;
    out.reserve(static_cast<size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        auto start = Clock::now();
        call(i);
        // The clock is read before the poll below, so delivering callbacks never counts towards a
        // report's time.
        out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (i % 16 == 0 && NetManager::Existing())
            NetManager::Existing()->Poll();  // the frames between reports deliver callbacks
    }
    return out;
}

// The condition is tested before the deadline, so one that already holds returns at once, and one
// that comes true during the last sleep still counts.
bool PollUntil(const std::function<bool()>& pred, std::chrono::seconds timeout = 60s) {
    auto deadline = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() > deadline)
            return false;
        if (auto* net = NetManager::Existing())
            net->Poll();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The development peer's count of one event.
long PeerCount(peers::PeerProcess& peer, const std::string& event) {
    // Noted before the request goes out, so the wait below looks only at newer lines and cannot
    // take the answer to an earlier count for this one.
    size_t from = peer.LineCount();
    peer.SendLine("count");
    auto line =
        peer.WaitFor([](const Json& j) { return j.value("type", "") == "count"; }, 10s, from);
    // No answer gives -1, which is below any real count, so WaitForPeerCount simply asks again. An
    // event the peer has not seen counts as 0.
    if (!line)
        return -1;
    return (*line)["counts"].value(event, 0L);
}

// The peer's counts run on from its start, so the caller passes a running total and not the number
// it has just sent. The deadline is looked at between questions, and one question can itself wait
// 10 s, so the whole can last somewhat longer than 120 s.
bool WaitForPeerCount(peers::PeerProcess& peer, const std::string& event, long count) {
    auto deadline = Clock::now() + 120s;
    while (PeerCount(peer, event) < count) {
        if (Clock::now() > deadline)
            return false;
        if (auto* net = NetManager::Existing())
            net->Poll();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void PrintFigure(const char* name, const std::vector<double>& us) {
    std::printf("%-44s %10.2f %10.2f %10.2f\n", name, Percentile(us, 0.5), Percentile(us, 0.9),
                Percentile(us, 0.99));
}

// Drops the client of the measurement before, so each one starts on a new connection. False means
// no session within PollUntil's 60 s.
bool ConnectOnline(const std::string& url) {
    NetManager::Destroy();
    NetManager::Instance().Start(url);
    return PollUntil([] { return NetManager::Instance().IsOnline(); });
}

// The reference client measures its own CPU time and reports it as cpuUs, since CpuMicros cannot
// see another process. Any failure is printed here and returned as -1, which main tests for.
double ReferenceCpuMicros(const std::string& sourceDir, int port, int records) {
    peers::PeerProcess client(sourceDir, "telemetry_reference_client.js",
                              {"--url", "http://127.0.0.1:" + std::to_string(port), "--path",
                               "/publish/", "--count", std::to_string(records)});
    if (!client.Start()) {
        std::fprintf(stderr, "bench_telemetry: %s\n", client.Error().c_str());
        return -1;
    }
    auto result = client.WaitFor(
        [](const Json& j) {
            // An error is accepted as an answer too, so a failed client ends the wait at once and
            // not after 180 s.
            return j.value("type", "") == "result" || j.value("type", "") == "error";
        },
        180s);
    if (!result || (*result)["type"] != "result") {
        std::fprintf(stderr, "bench_telemetry: the reference client failed: %s\n",
                     result ? result->dump().c_str() : "no answer");
        return -1;
    }
    return (*result)["cpuUs"].get<double>();
}

}  // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 20000;
    int records = argc > 2 ? std::atoi(argv[2]) : 20000;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    // atoi gives 0 for text that is no number, so such an argument ends here as well.
    if (calls <= 0 || records <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_telemetry [calls] [records] [rounds]\n");
        return 2;
    }
    // The log lines are formatted as in the game; only the console is left out, so the figures are
    // the client's and not the terminal's.
    engine::Log::SetConsole(false);
    std::string scratch =
        (std::filesystem::temp_directory_path() / "bench-telemetry-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so from here on scratch holds the folder
    // that was made.
    if (!mkdtemp(scratch.data())) {
        std::perror("bench_telemetry: mkdtemp");
        return 1;
    }
    engine::SetDataPath(scratch);
    services::Install(services::desktop::DesktopServices());

    std::string sourceDir = peers::PeerProcess::SourceDir(GAME_SOURCE_DIR_FALLBACK);
    // Port 0 lets the system choose a free port; the peer's "listening" line tells which one it
    // got.
    peers::PeerProcess peer(sourceDir, "tools/telemetry-peer/telemetry-peer.js",
                            {"--json", "--count-only", "--port", "0"});
    if (!peer.Start()) {
        std::fprintf(stderr, "bench_telemetry: %s\n", peer.Error().c_str());
        return 1;
    }
    auto listening = peer.WaitForType("listening", 30s);
    if (!listening) {
        std::fprintf(stderr, "bench_telemetry: the peer did not start\n");
        return 1;
    }
    int port = (*listening)["port"].get<int>();
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/publish/";

    auto level = [](int i) {
        LogManager::LogLevel(i, LevelDifficulty::Normal, 95, PassLevelStatus::Pass, "bench");
    };

    if (!ConnectOnline(url)) {
        std::fprintf(stderr, "bench_telemetry: no session with the peer\n");
        return 1;
    }
    // These times are thrown away, but the records are still sent, one reason the peer's count is
    // read afresh before the rounds.
    TimeEach(500, level);  // warm-up
    std::vector<double> online = TimeEach(calls, level);

    NetManager::Destroy();  // no connection, no session: the reports are built and dropped
    std::vector<double> offline = TimeEach(calls, level);

    // Level records are never important; an ad record is, so it stands for the cached kind. The
    // queue grows from empty, as it does during a stretch offline.
    const int important = std::min(calls, 200);
    std::vector<double> cached = TimeEach(important, [](int i) {
        telemetry::CSAdLog("00000000-0000-4000-8000-000000000001", "Interstitial",
                           std::to_string(i), "house", "panel", "win", 3)
            .Send(true);
    });
    NetManager::Destroy();
    // Removed once the client is gone, so the client of the CPU rounds does not start with the ad
    // records cached above.
    std::filesystem::remove(NetManager::CacheFilePath());

    std::printf("Telemetry on the frame thread, microseconds per report (%d reports)\n", calls);
    std::printf("%-44s %10s %10s %10s\n", "report", "median", "p90", "p99");
    PrintFigure("LogLevel online", online);
    PrintFigure("LogLevel offline (dropped)", offline);
    std::printf("%-44s %10.2f %10.2f %10.2f   (queue of 0..%d, file fsynced)\n",
                "important record offline (cache write)", Percentile(cached, 0.5),
                Percentile(cached, 0.9), Percentile(cached, 0.99), important);

    // CPU of the whole client (frame thread, I/O thread) per 1,000 records, until the peer has
    // them all, beside the reference client sending the same records.
    std::vector<double> ours, reference;
    long expected = 0;
    if (!ConnectOnline(url)) {
        std::fprintf(stderr, "bench_telemetry: no session with the peer\n");
        return 1;
    }
    // The peer has already counted records from the online run, so the rounds build on this
    // figure. Each round adds the records twice, once for each client: from a count of 20,500 and
    // 20,000 records, the first round waits for 40,500 and then 60,500.
    expected = PeerCount(peer, "cs_level_log");
    for (int round = 0; round < rounds; ++round) {
        double ref = ReferenceCpuMicros(sourceDir, port, records);
        if (ref < 0)
            return 1;
        expected += records;
        // All the reference records must be in before ours start; late ones would otherwise fill
        // up our count and end our measurement too early.
        if (!WaitForPeerCount(peer, "cs_level_log", expected)) {
            std::fprintf(stderr, "bench_telemetry: the reference records did not all arrive\n");
            return 1;
        }
        reference.push_back(ref * 1000.0 / records);

        // Read after the reference client has finished and read again only when the peer has
        // everything, so the I/O thread's sending is included. The polling and the count requests
        // made while waiting are part of our figure too.
        double start = CpuMicros();
        for (int i = 0; i < records; ++i) {
            level(i);
            if (i % 64 == 0)
                NetManager::Instance().Poll();
        }
        expected += records;
        if (!WaitForPeerCount(peer, "cs_level_log", expected)) {
            std::fprintf(stderr, "bench_telemetry: our records did not all arrive\n");
            return 1;
        }
        // Scaled to 1,000 records: 400,000 us for 20,000 records is 20,000 us.
        ours.push_back((CpuMicros() - start) * 1000.0 / records);
        std::printf("round %d: ours %.0f us, socket.io-client %.0f us CPU per 1,000 records\n",
                    round + 1, ours.back(), reference.back());
    }
    // The median keeps one disturbed round from deciding the result. A ratio below 1 means our
    // client used less CPU than the reference.
    double oursMedian = Percentile(ours, 0.5), refMedian = Percentile(reference, 0.5);
    std::printf("\nCPU per 1,000 level records, median of %d rounds of %d\n", rounds, records);
    std::printf("%-22s %14s %18s %10s\n", "figure", "ours (us)", "socket.io-client", "ratio");
    std::printf("%-22s %14.0f %18.0f %10.2f\n", "CPU per 1,000 records", oursMedian, refMedian,
                oursMedian / refMedian);
    NetManager::Destroy();
    std::filesystem::remove_all(scratch);
    return 0;
}
