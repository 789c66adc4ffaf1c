// Runs a Node.js test peer as a child process with pipes for its commands and reports.
#include "PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// POSIX leaves this declaration to the program. The child gets our environment through it,
// including the PATH.
extern char** environ;

namespace peers {

PeerProcess::PeerProcess(std::string sourceDir, std::string script, std::vector<std::string> args)
    : sourceDir_(std::move(sourceDir)), script_(std::move(script)), args_(std::move(args)) {}

PeerProcess::~PeerProcess() {
    // Without this the child would live on, and destroying a joinable reader_ would terminate the
    // program.
    Stop();
}

std::string PeerProcess::SourceDir(const char* fallback) {
    const char* dir = std::getenv("GAME_SOURCE_DIR");
    // A variable that is set but empty counts as unset.
    if (dir != nullptr && *dir != '\0')
        return dir;
    // A std::string can't be built from a null pointer, so no fallback becomes "", which Start
    // reports as an error.
    return fallback != nullptr ? fallback : "";
}

bool PeerProcess::Start() {
    if (sourceDir_.empty()) {
        error_ = "GAME_SOURCE_DIR is not set";
        return false;
    }
    std::string folder = "tests/peers";
    std::string name = script_;
    // Splits at the last slash: "a/b/c.js" gives folder "a/b" and name "c.js", while a bare "c.js"
    // keeps the default folder.
    if (auto slash = script_.rfind('/'); slash != std::string::npos) {
        folder = script_.substr(0, slash);
        name = script_.substr(slash + 1);
    }
    std::string scriptPath = sourceDir_ + "/" + folder + "/" + name;
    // Checked up front because node itself would start well and then exit, which the caller would
    // notice only as missing reports.
    if (access(scriptPath.c_str(), R_OK) != 0) {
        error_ = "no peer script at " + scriptPath;
        return false;
    }
    if (access((sourceDir_ + "/" + folder + "/node_modules").c_str(), R_OK) != 0) {
        error_ = folder + "/node_modules is missing: run ./scripts/setup";
        return false;
    }
    int in[2];
    int out[2];
    // Close-on-exec keeps these descriptors out of other children. One that inherited a write end
    // would hold the pipe open and delay the end of file at the other side. The dup2 copies made
    // for this child don't carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

    std::vector<std::string> argv = {"node", scriptPath};
    argv.insert(argv.end(), args_.begin(), args_.end());
    std::vector<char*> cargv;
    // cargv points into the strings of argv, so argv must stay unchanged until the spawn has
    // returned.
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "node", &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // If the parent kept this write end, read would not report end of file after the child's
    // death, and the join in Stop would hang.
    close(out[1]);
    if (rc != 0) {
        // posix_spawnp returns the error number instead of setting errno.
        error_ = std::string("cannot run node: ") + std::strerror(rc);
        close(in[1]);
        close(out[0]);
        return false;
    }
    pid_ = pid;
    stdinFd_ = in[1];
    {
        std::lock_guard lock(mutex_);
        // A restart numbers its report lines from 0 again; this is done before the new reader can
        // add one.
        lines_.clear();
    }
    int readFd = out[0];
    // The descriptor is copied into the thread, which owns it from here on and closes it when
    // ReadLoop ends.
    reader_ = std::thread([this, readFd] { ReadLoop(readFd); });
    return true;
}

void PeerProcess::ReadLoop(int fd) {
    // Holds an unfinished line between reads: after the chunk {"a":1}\n{"b" one value is stored
    // and {"b" waits for the rest.
    std::string pending;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (;;) {
            auto nl = pending.find('\n', start);
            if (nl == std::string::npos)
                break;
            auto line = pending.substr(start, nl - start);
            start = nl + 1;
            // Parsing without exceptions lets other output of the script be skipped; an exception
            // leaving this thread would end the program.
            auto value = nlohmann::json::parse(line, nullptr, false);
            if (value.is_discarded())
                continue;
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(value));
            cv_.notify_all();
        }
        pending.erase(0, start);
    }
    close(fd);
}

// The order matters: the child's death closes its end of stdout, which ends ReadLoop, and only
// then can the join return. Calling it twice is harmless because each step resets or tests its own
// state. The collected lines stay readable.
void PeerProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (stdinFd_ >= 0) {
        close(stdinFd_);
        stdinFd_ = -1;
    }
    if (reader_.joinable())
        reader_.join();
}

void PeerProcess::Send(const nlohmann::json& command) {
    SendLine(command.dump());
}

void PeerProcess::SendLine(const std::string& text) {
    if (stdinFd_ < 0)
        return;
    std::string line = text + "\n";
    std::size_t off = 0;
    // A pipe may take only part of a long line, so the rest is sent in further rounds.
    while (off < line.size()) {
        ssize_t n = write(stdinFd_, line.data() + off, line.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        off += static_cast<std::size_t>(n);
    }
}

std::optional<nlohmann::json> PeerProcess::WaitFor(
    const std::function<bool(const nlohmann::json&)>& pred, std::chrono::milliseconds timeout,
    std::size_t from) {
    // The predicate runs with the mutex held and so must not call Lines or LineCount. Each line is
    // tested at most once per call, which lets a predicate count its matches.
    std::unique_lock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t checked = from;
    for (;;) {
        // An index stays valid when the reader grows the vector during the wait; an iterator might
        // not.
        for (; checked < lines_.size(); ++checked) {
            if (pred(lines_[checked]))
                return lines_[checked];
        }
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A line may have arrived just as the time ran out. This also makes a timeout of 0 a
            // plain look at what is already there.
            for (; checked < lines_.size(); ++checked) {
                if (pred(lines_[checked]))
                    return lines_[checked];
            }
            return std::nullopt;
        }
    }
}

std::optional<nlohmann::json> PeerProcess::WaitForType(const std::string& type,
                                                       std::chrono::milliseconds timeout,
                                                       std::size_t from) {
    return WaitFor([&](const nlohmann::json& j) { return j.value("type", "") == type; }, timeout,
                   from);
}

std::vector<nlohmann::json> PeerProcess::Lines() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can loop over it while the reader keeps adding lines.
    return lines_;
}

// The count serves as the `from` of a later WaitFor that should see new lines only.
std::size_t PeerProcess::LineCount() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

}  // namespace peers
