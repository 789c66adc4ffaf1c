// Start-up: the time from starting the game program to the menu's first frame on screen, as a
// player waits for it, in the offscreen video driver with the content pack already built. Each
// run forks and runs the game as a player would start it (its own data folder, no arguments but
// a telemetry address nobody answers, so no server is waited for), reads its console until the
// line the window logs once its first frame is presented, and ends it. One run to warm the
// disk cache first, then the median and the worst of the rest against the budget.
#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 11;
constexpr double kBudgetMs = 300;
// A start that has not drawn in this long has failed.
constexpr auto kRunLimit = std::chrono::seconds(20);
// What is read of the game's console before the line; the rest is refused.
constexpr size_t kMaxConsoleBytes = 1 << 20;
constexpr const char* kFirstFrame = "First frame drawn (scene Menu)";

struct Run {
    std::optional<double> ms;
    std::string problem;
};

// Reads what is there, waiting at most until the deadline.
bool ReadSome(int fd, std::string& into, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return false;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{static_cast<time_t>(left.count() / 1000),
               static_cast<suseconds_t>((left.count() % 1000) * 1000)};
    if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    into.append(buffer, static_cast<size_t>(n));
    return true;
}

Run StartOnce(const fs::path& data) {
    int out[2];
    if (pipe(out) != 0)
        return {std::nullopt, "no pipe"};
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return {std::nullopt, "cannot fork"};
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("GAME_DATA_DIR", data.c_str(), 1);
        // Port 1 refuses at once: the telemetry starts as it does, and nothing answers it.
        execl(GAME_PROGRAM, GAME_PROGRAM, "--telemetry-url", "http://127.0.0.1:1/publish/",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    Run run;
    std::string console;
    const auto deadline = start + kRunLimit;
    for (;;) {
        const size_t at = console.find(kFirstFrame);
        if (at != std::string::npos && console.find('\n', at) != std::string::npos) {
            run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        if (console.size() > kMaxConsoleBytes) {
            run.problem = fmt::format("{} wrote over {} bytes before its first frame; refused",
                                      GAME_PROGRAM, kMaxConsoleBytes);
            break;
        }
        if (!ReadSome(out[0], console, deadline)) {
            run.problem = Clock::now() >= deadline ? "no first frame within the time limit"
                                                   : "the game ended before its first frame";
            break;
        }
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    if (!run.ms) {
        const size_t from = console.size() > 2000 ? console.size() - 2000 : 0;
        run.problem += ":\n" + console.substr(from);
    }
    return run;
}

}  // namespace

int main() {
    const fs::path data = fs::temp_directory_path() / fmt::format("bench-startup-{}", getpid());
    fs::remove_all(data);
    fs::create_directories(data);
    std::vector<double> ms;
    int status = 0;
    for (int i = 0; i <= kRuns; ++i) {
        Run run = StartOnce(data);
        if (!run.ms) {
            fmt::print(stderr, "start-up run {}: {}\n", i, run.problem);
            status = 1;
            break;
        }
        if (i > 0)  // the first warms the disk cache and makes the data folder
            ms.push_back(*run.ms);
    }
    std::error_code ignored;
    fs::remove_all(data, ignored);
    if (status != 0)
        return status;
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    fmt::print(
        "start-up, process start to the menu's first frame drawn (offscreen, {} runs): median "
        "{:.1f} ms  fastest {:.1f} ms  slowest {:.1f} ms   (budget: median < {:.0f}) {}\n",
        ms.size(), median, ms.front(), ms.back(), kBudgetMs,
        median < kBudgetMs ? "within budget" : "OVER BUDGET");
    return median < kBudgetMs ? 0 : 1;
}
