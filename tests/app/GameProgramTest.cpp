// The game program started the ways a player can start it wrong: without a display, with a
// folder for its screenshot, with a content pack that is missing or broken. Each fails with a
// non-zero status and says why. And a player's progress, won from the menu, through a kill and a
// restart.
#include "platform/engine/DataPath.h"
#include "platform/json.h"
#include "platform/prefs.h"
#include "support/DataFiles.h"
#include "support/Process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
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
    std::vector<std::string> argv{GAME_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // Generous: a sanitized build on a loaded machine starts slowly.
    testing_support::ProcessOutcome run =
        testing_support::RunToEnd(std::move(argv), testing_support::EnvironmentWith(unset, set),
                                  false, std::chrono::seconds(120));
    return {run.status, std::move(run.output)};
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

TEST_F(GameProgramTest, VersionPrintsTheGamesVersionAndExitsZero) {
    testing_support::ProcessOutcome run = testing_support::RunToEnd(
        {GAME_PROGRAM, "--version"}, testing_support::EnvironmentWith({}, {}), true,
        std::chrono::seconds(60));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::regex_match(run.output, std::regex("game [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << run.output;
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
    std::ofstream(broken / "scenes/Menu.scene.json", std::ios::trunc) << "{\"objects\": [";
    fs::path empty = dir / "empty";
    fs::create_directories(empty);
    for (const fs::path& pack : {empty, broken, dir / "absent"}) {
        SCOPED_TRACE(pack);
        // The game opens on the menu; a song on the command line opens the play screen.
        struct Start {
            std::vector<std::string> args;
            const char* scene;
        };
        for (const Start& start : {Start{{}, "scenes/Menu.scene.json"},
                                   Start{{"--song", "tamberlo"}, "scenes/GamePlay.scene.json"}}) {
            std::vector<std::string> args = {"--screenshot", (dir / "x.png").string(), "--frame",
                                             "2"};
            args.insert(args.end(), start.args.begin(), start.args.end());
            Outcome shot = RunGame(args, {}, {"GAME_CONTENT_DIR=" + pack.string()});
            EXPECT_EQ(shot.status, 1) << shot.err;
            EXPECT_NE(shot.err.find((pack / start.scene).string()), std::string::npos) << shot.err;
            EXPECT_FALSE(fs::exists(dir / "x.png"));
        }
        Outcome headless =
            RunGame({"--headless", "--frames", "5"}, {}, {"GAME_CONTENT_DIR=" + pack.string()});
        EXPECT_NE(headless.status, 0) << headless.err;
        EXPECT_NE(headless.err.find((pack / "scenes/GamePlay.scene.json").string()),
                  std::string::npos)
            << headless.err;
        Outcome menu = RunGame({"--headless", "--from-menu", "--frames", "5"}, {},
                               {"GAME_CONTENT_DIR=" + pack.string()});
        EXPECT_EQ(menu.status, 1) << menu.err;
        EXPECT_NE(menu.err.find((pack / "scenes/Menu.scene.json").string()), std::string::npos)
            << menu.err;
    }
}

TEST_F(GameProgramTest, ASoakRunsHeadlessAndPicksItsOwnSongs) {
    struct Case {
        std::vector<std::string> args;
        const char* named;  // in the refusal
    };
    const Case cases[] = {
        {{"--soak", "5"}, "--headless"},
        {{"--headless", "--soak", "5", "--song", "tamberlo"}, "--song"},
        {{"--headless", "--soak", "5", "--autoplay"}, "--autoplay"},
        {{"--headless", "--soak", "5", "--frames", "100"}, "--frames"},
        {{"--headless", "--soak", "-3"}, "--soak"},
        {{"--headless", "--soak", "5", "--soak-speed", "fast"}, "--soak-speed"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--data-dir", dir.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome out = RunGame(args, {}, {});
        EXPECT_EQ(out.status, 2) << c.named << ": " << out.err;
        EXPECT_NE(out.err.find(c.named), std::string::npos) << out.err;
    }
}

// The game started with standard output on a pipe, read line by line.
class GameProcess {
  public:
    explicit GameProcess(const std::vector<std::string>& args) {
        std::vector<std::string> argStore{GAME_PROGRAM};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fd_ = fds[0];
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
            pid_ = 0;
        }
    }
    ~GameProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fd_);
    }
    // The next line of output; empty at its end or after the time allowed.
    std::string Line(std::chrono::seconds limit = std::chrono::seconds(240)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return {};
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            char buf[4096];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0)
                return {};
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }
    // Asked to end, as the system asks a program it shuts down.
    void Terminate() { kill(pid_, SIGTERM); }
    // Killed as the system kills an app: no chance to save anything.
    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    // The exit status once it ends by itself.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = 0;
    int fd_ = -1;
    std::string buffer_;
};

TEST_F(GameProgramTest, AHeadlessRunPrintsAsItGoesAndEndsInOrderWhenAskedTo) {
    const fs::path data = dir / "data";
    using nlohmann::json;
    // On the menu at a song's cell for far longer than the test waits, with no telemetry server
    // to reach: its first line comes while it runs (not when its output is closed), and SIGTERM
    // ends it as closing the window would.
    GameProcess game({"--data-dir", data.string(), "--headless", "--from-menu", "--song",
                      "tamberlo", "--diff", "1", "--frames", "10000000", "--telemetry-url",
                      "http://127.0.0.1:9/publish/"});
    const json first = json::parse(game.Line(std::chrono::seconds(120)), nullptr, false);
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["event"], "menu");
    game.Terminate();
    EXPECT_EQ(game.Wait(), 0);
    // Ended in order: the device id the telemetry set at its start, which waits for the save
    // at the program's end, is in the store (a killed run loses it).
    engine::SetDataPath(data);
    engine::PreferenceStore::Reload();
    EXPECT_EQ(engine::PreferenceStore::GetString("vsdk_key_device_id"), "UnSupported");
    engine::SetDataPath({});
    engine::PreferenceStore::Reload();

    // The menu flow's extras without a song for it to tap are a mistake, named.
    for (const char* flag : {"--close-ad-early", "--take-suggestion"}) {
        Outcome o = RunGame({"--headless", "--from-menu", flag}, {}, {});
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find(std::string("game: ") + flag + " drives the menu flow"),
                  std::string::npos)
            << o.err;
    }
    Outcome retries = RunGame({"--headless", "--song", "tamberlo", "--retries", "1"}, {}, {});
    EXPECT_EQ(retries.status, 2) << retries.err;
    EXPECT_NE(retries.err.find("--retries"), std::string::npos) << retries.err;
}

TEST_F(GameProgramTest, AWinFromTheMenuSurvivesAKillAndShowsOnTheSongsCellAfterARestart) {
    const fs::path data = dir / "data";
    using nlohmann::json;
    // A locked song: its rewarded video watched to its end, then played by autoplay. Without
    // --quit-after-result the game would go back to the menu and stay; it is killed at the result.
    const std::vector<std::string> song = {"--data-dir", data.string(), "--headless", "--from-menu",
                                           "--song",     "mango-mambo", "--diff",     "1"};
    int stars = 0;
    {
        std::vector<std::string> args = song;
        args.insert(args.end(), {"--autoplay", "--frames", "1000000"});
        GameProcess game(args);
        for (std::string line = game.Line(); !line.empty(); line = game.Line()) {
            json j = json::parse(line, nullptr, false);
            ASSERT_TRUE(j.is_object()) << line;
            if (j["event"] == "result") {
                ASSERT_EQ(j["state"], "WIN") << line;
                stars = j["stars"].get<int>();
                break;
            }
        }
        ASSERT_GE(stars, 2) << "autoplay wins with two stars or more";
        game.Kill();
    }
    // The progress store as the next start finds it, under the store's keys.
    engine::SetDataPath(data);
    engine::PreferenceStore::Reload();
    EXPECT_EQ(engine::PreferenceStore::GetInt("mango-mambo_1_star"), stars);
    EXPECT_EQ(engine::PreferenceStore::GetInt("mango-mambo_1_unlock"), 1);
    EXPECT_EQ(engine::PreferenceStore::GetString("justPlayed"), "mango-mambo");
    engine::SetDataPath({});
    engine::PreferenceStore::Reload();

    // Started again, the menu shows the song's stars and its play picture.
    std::vector<std::string> args = song;
    args.insert(args.end(), {"--frames", "5"});
    GameProcess again(args);
    json cell;
    for (std::string line = again.Line(); !line.empty(); line = again.Line()) {
        json j = json::parse(line, nullptr, false);
        if (j["event"] != "menu")
            continue;
        for (const json& c : j["cells"]) {
            if (c["song"] == "mango-mambo" && c["diff"] == 1)
                cell = c;
        }
    }
    EXPECT_EQ(again.Wait(), 0);
    ASSERT_TRUE(cell.is_object()) << "the song's cell was not shown";
    EXPECT_EQ(cell["stars"], stars);
    EXPECT_EQ(cell["unlocked"], true);
}

TEST_F(GameProgramTest, OneGameAtATimeKeepsItsProgressInADataFolder) {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::vector<std::string> menu = {"--data-dir", data.string(), "--headless",
                                           "--from-menu", "--frames", "5"};
    // Another game holds the folder (this test stands in for it, holding its lock).
    const int other = ::open((data / "game.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    Outcome second = RunGame(menu, {}, {});
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_NE(second.err.find("game: another game is running on the data folder " + data.string()),
              std::string::npos)
        << second.err;
    EXPECT_FALSE(fs::exists(data / "preferences.dat")) << "the second game wrote the store";
    ::close(other);
    // The first gone (however it ended), the next game has the folder.
    Outcome next = RunGame(menu, {}, {});
    EXPECT_EQ(next.status, 0) << next.err;
}

TEST_F(GameProgramTest, WithoutAHomeTheGameRefusesToPickAFolderForItself) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the game as a user whose home does not exist";
    // "nobody", whose home is a folder that does not exist: the game asks for --data-dir rather
    // than writing to a shared folder anyone could have prepared.
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups",   GAME_PROGRAM,    "--headless",
                                     "--from-menu",      "--frames",      "5"};
    testing_support::ProcessOutcome run = testing_support::RunToEnd(
        std::move(argv),
        testing_support::EnvironmentWith({"HOME", "XDG_DATA_HOME", "GAME_DATA_DIR"}, {}), false,
        std::chrono::seconds(120));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("game: the data folder /nonexistent/.local/share/rhythm-game"),
              std::string::npos)
        << run.output;
}

}  // namespace

namespace {

TEST_F(GameProgramTest, TimingAndPracticeOptionsRefuseWhatTheyCannotDo) {
    // A rate the practice does not offer, and a calibration with no window to tap in.
    Outcome rate = RunGame({"--headless", "--practice", "0.5"}, {}, {});
    EXPECT_EQ(rate.status, 2) << rate.err;
    EXPECT_NE(rate.err.find("--practice"), std::string::npos) << rate.err;
    EXPECT_NE(rate.err.find("0.75"), std::string::npos) << rate.err;
    Outcome calibrate = RunGame({"--headless", "--calibrate"}, {}, {});
    EXPECT_EQ(calibrate.status, 2) << calibrate.err;
    EXPECT_NE(calibrate.err.find("--calibrate"), std::string::npos) << calibrate.err;
    Outcome offset = RunGame({"--headless", "--input-offset", "900"}, {}, {});
    EXPECT_EQ(offset.status, 2) << offset.err;
    EXPECT_NE(offset.err.find("--input-offset"), std::string::npos) << offset.err;

    // The calibration screen as a picture: its metronome and pad are there.
    fs::path shot = dir / "calibration.png";
    Outcome good = RunGame({"--calibrate", "--screenshot", shot.string(), "--frame", "30"}, {}, {});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_GT(fs::file_size(shot), 1000u);
}

TEST_F(GameProgramTest, AReplayFromTheCommandLineRefusesWhatWouldChangeIt) {
    const fs::path replay = dir / "attempt.touches";
    std::ofstream(replay) << "# song: tamberlo\n# diff: 1\n15250 0 down\n15300 0 up\n";
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"--song", "lantern"},
                                                  {"--autoplay"},
                                                  {"--practice", "0.9"},
                                                  {"--from-menu"}}) {
        std::vector<std::string> args = {"--headless", "--replay", replay.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        Outcome o = RunGame(args, {}, {});
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find(extra[0]), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("--replay"), std::string::npos) << o.err;
    }
    for (const fs::path& bad : {dir, dir / "missing.touches"}) {
        Outcome o = RunGame({"--headless", "--replay", bad.string()}, {}, {});
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find(bad.string()), std::string::npos) << o.err;
    }
}

// Runs the game as an unprivileged user when the test runs as root (root writes through any
// mode), with `owned` and everything in it made that user's, as a player's files would be.
Outcome RunGameUnprivileged(const fs::path& owned, const std::vector<std::string>& args,
                            const std::vector<std::string>& unset,
                            const std::vector<std::string>& set) {
    std::vector<std::string> argv;
    if (::geteuid() == 0) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(owned, ec), end; !ec && it != end;
             it.increment(ec))
            ::lchown(it->path().c_str(), 65534, 65534);
        ::lchown(owned.c_str(), 65534, 65534);
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    argv.push_back(GAME_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    testing_support::ProcessOutcome run =
        testing_support::RunToEnd(std::move(argv), testing_support::EnvironmentWith(unset, set),
                                  false, std::chrono::seconds(120));
    return {run.status, std::move(run.output)};
}

TEST_F(GameProgramTest, ASecondGameOnAFolderInUseSaysSoAndLeavesTheFirstsProgressAlone) {
    const fs::path data = dir / "data";
    const std::vector<std::string> win = {"--data-dir", data.string(), "--headless",
                                          "--song",     "tamberlo",    "--diff",
                                          "2",          "--autoplay",  "--quit-after-result"};
    {
        // The first game sits on the menu far longer than the test waits; its first line comes
        // once it has claimed the folder.
        GameProcess first({"--data-dir", data.string(), "--headless", "--from-menu", "--song",
                           "tamberlo", "--diff", "1", "--frames", "10000000", "--telemetry-url",
                           "http://127.0.0.1:9/publish/"});
        ASSERT_FALSE(first.Line(std::chrono::seconds(120)).empty());
        Outcome second = RunGame(win, {}, {});
        EXPECT_EQ(second.status, 1) << second.err;
        EXPECT_NE(second.err.find("game: another game is running on the data folder " +
                                  data.string()),
                  std::string::npos)
            << second.err;
        engine::SetDataPath(data);
        engine::PreferenceStore::Reload();
        EXPECT_FALSE(engine::PreferenceStore::HasKey("tamberlo_2_star")) << "the second game won";
        engine::SetDataPath({});
        engine::PreferenceStore::Reload();
        // Killed, the first game leaves its lock file but not its claim: the system dropped it.
        first.Kill();
    }
    EXPECT_TRUE(fs::exists(data / "game.lock"));
    Outcome after = RunGame(win, {}, {});
    EXPECT_EQ(after.status, 0) << after.err;
    engine::SetDataPath(data);
    engine::PreferenceStore::Reload();
    EXPECT_GE(engine::PreferenceStore::GetInt("tamberlo_2_star"), 1);
    engine::SetDataPath({});
    engine::PreferenceStore::Reload();
}

TEST_F(GameProgramTest, AWinThatCannotBeSavedFailsTheRunWithTheReason) {
    const std::vector<std::string> win = {
        "--headless", "--song", "tamberlo", "--diff", "1", "--autoplay", "--quit-after-result"};
    // Root itself cannot save past a folder where the store's temporary file goes.
    {
        const fs::path data = dir / "blocked";
        const std::string store = (data / "preferences.dat").string();
        fs::create_directories(fs::path(store + ".tmp") / "in-the-way");
        std::vector<std::string> args = {"--data-dir", data.string()};
        args.insert(args.end(), win.begin(), win.end());
        Outcome o = RunGame(args, {}, {});
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find("game: the progress of this run was not saved: Preference store: "
                             "saving " +
                             store + " failed at opening the temporary file " + store +
                             ".tmp (File exists)"),
                  std::string::npos)
            << o.err;
        EXPECT_FALSE(fs::exists(store));
    }
    // A data folder, or a home, the player may not write: refused before anything is played.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> unset, set;
        const char* said;
    };
    const fs::path readOnly = dir / "read-only";
    const fs::path home = dir / "home";
    fs::create_directories(readOnly);
    fs::create_directories(home);
    const Case cases[] = {
        {"a read-only data folder",
         {"--data-dir", readOnly.string()},
         {},
         {},
         ": cannot be written (Permission denied)"},
        {"an unwritable home",
         {},
         {"GAME_DATA_DIR", "XDG_DATA_HOME"},
         {"HOME=" + home.string()},
         "/.local: cannot be made (Permission denied)"},
    };
    if (::geteuid() == 0 && !testing_support::SearchableByOthers(dir))
        GTEST_SKIP() << "the unprivileged user cannot reach " << dir.string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), win.begin(), win.end());
        ::chmod(readOnly.c_str(), 0500);
        ::chmod(home.c_str(), 0500);
        Outcome o = RunGameUnprivileged(dir, args, c.unset, c.set);
        ::chmod(readOnly.c_str(), 0700);
        ::chmod(home.c_str(), 0700);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    }
    EXPECT_TRUE(fs::is_empty(readOnly));
    EXPECT_TRUE(fs::is_empty(home));
}

}  // namespace
