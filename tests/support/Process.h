// Running a program from a test: its environment, and a run to its end with what it printed.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// The test's environment without the variables named in `unset` and those `set` gives again
// ("NAME=value"), then `set`.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& unset,
                                                const std::vector<std::string>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& u : unset)
            drop = drop || name == u;
        for (const std::string& s : set)
            drop = drop || s.substr(0, s.find('=')) == name;
        if (!drop)
            env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// The null-terminated pointers posix_spawn takes; the strings must outlive them.
inline std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

struct ProcessOutcome {
    int status = -1;  // the exit status (128 + signal when killed), or -1 when it outran its time
    std::string output;  // standard error, and standard output too when it was asked for
};

// Runs argv[0] with `env` and waits for it; killed once `limit` has passed.
inline ProcessOutcome RunToEnd(std::vector<std::string> argv, std::vector<std::string> env,
                               bool withStandardOutput, std::chrono::seconds limit) {
    std::vector<char*> args = CStrings(argv);
    std::vector<char*> envp = CStrings(env);
    ProcessOutcome out;
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return out;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (withStandardOutput)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(rc);
        close(fds[0]);
        return out;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0) {
                out.output.append(buf, static_cast<size_t>(n));
                continue;
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ssize_t n = 0;
            while ((n = read(fds[0], buf, sizeof buf)) > 0)
                out.output.append(buf, static_cast<size_t>(n));
            out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    close(fds[0]);
    return out;
}

}  // namespace testing_support
