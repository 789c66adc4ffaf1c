// The game program started the ways a player can start it wrong: without a display, with a
// folder for its screenshot, with a content pack that is missing or broken. Each fails with a
// non-zero status and says why.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;  // the exit status, or -1 when it did not exit by itself in time
    std::string err;
};

// Runs the game with `args` and the test's environment minus `unset` plus `set`; standard error
// is captured (standard output is left to the test's log).
Outcome RunGame(const std::vector<std::string>& args, const std::vector<std::string>& unset,
                const std::vector<std::string>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& u : unset)
            drop = drop || name == u;
        for (const std::string& s : set)
            drop = drop || s.substr(0, s.find('=')) == name;
        if (!drop)
            env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{GAME_PROGRAM};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    Outcome out;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
        close(pipeFds[0]);
        return out;
    }
    // Generous: a sanitized build on a loaded machine starts slowly.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    char buf[4096];
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            ssize_t n = read(pipeFds[0], buf, sizeof buf);
            if (n > 0) {
                out.err.append(buf, static_cast<size_t>(n));
                continue;
            }
        }
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            while (read(pipeFds[0], buf, sizeof buf) > 0) {
            }
            out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    close(pipeFds[0]);
    return out;
}

class GameProgramTest : public ::testing::Test {
  protected:
    GameProgramTest() {
        const char* data = std::getenv("GAME_DATA_DIR");
        dir = fs::path(data ? data : fs::temp_directory_path().string()) / "game-program" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    fs::path dir;
};

TEST_F(GameProgramTest, WithoutADisplayTheWindowedGameSaysSoAndStops) {
    Outcome o = RunGame({}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, {});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("game: no display to open a window on"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("--headless"), std::string::npos) << o.err;

    // A display named but not there is no display either: SDL's fallback draws nowhere.
    Outcome gone = RunGame({}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, {"DISPLAY=:4097"});
    EXPECT_EQ(gone.status, 1) << gone.err;
    EXPECT_NE(gone.err.find("No display could be opened (DISPLAY=:4097"), std::string::npos)
        << gone.err;
}

TEST_F(GameProgramTest, AScreenshotGoesToAFileOrTheRunFails) {
    Outcome folder = RunGame({"--screenshot", dir.string(), "--frame", "2"}, {}, {});
    EXPECT_EQ(folder.status, 2) << folder.err;
    EXPECT_NE(folder.err.find(dir.string() + " is a folder"), std::string::npos) << folder.err;

    // A file that cannot be written: the picture was taken, but the run did not do its job.
    fs::path blocked = dir / "not-a-folder";
    std::ofstream(blocked) << "x";
    Outcome unwritable =
        RunGame({"--screenshot", (blocked / "shot.png").string(), "--frame", "2"}, {}, {});
    EXPECT_EQ(unwritable.status, 1) << unwritable.err;

    fs::path shot = dir / "shot.png";
    Outcome good = RunGame({"--screenshot", shot.string(), "--frame", "2"}, {}, {});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_GT(fs::file_size(shot), 1000u);
}

TEST_F(GameProgramTest, AMissingOrBrokenContentPackFailsEveryWindowlessRun) {
    fs::path broken = dir / "broken";
    fs::copy(GAME_CONTENT_PACK_DIR, broken, fs::copy_options::recursive);
    std::ofstream(broken / "scenes/GamePlay.scene.json", std::ios::trunc) << "{\"objects\": [";
    fs::path empty = dir / "empty";
    fs::create_directories(empty);
    for (const fs::path& pack : {empty, broken, dir / "absent"}) {
        SCOPED_TRACE(pack);
        Outcome shot = RunGame({"--screenshot", (dir / "x.png").string(), "--frame", "2"}, {},
                               {"GAME_CONTENT_DIR=" + pack.string()});
        EXPECT_EQ(shot.status, 1) << shot.err;
        EXPECT_NE(shot.err.find((pack / "scenes/GamePlay.scene.json").string()), std::string::npos)
            << shot.err;
        EXPECT_FALSE(fs::exists(dir / "x.png"));
        Outcome headless =
            RunGame({"--headless", "--frames", "5"}, {}, {"GAME_CONTENT_DIR=" + pack.string()});
        EXPECT_NE(headless.status, 0) << headless.err;
        EXPECT_NE(headless.err.find((pack / "scenes/GamePlay.scene.json").string()), std::string::npos)
            << headless.err;
    }
}

}  // namespace
