// The game program against hostile files: each file it reads or writes, in the data folder and
// from its options, replaced by a link to a file or a folder, a pipe, a folder, a file it may not
// read, a folder it may not search, an over-long name, a loop of links, a device or deeply nested
// JSON. Each run ends (bounded by the harness) either with a line naming the file and a non-zero
// exit, or with the thing left as it was and the game going on; nothing outside the data folder
// is read into the game, written, moved or deleted.
#include "support/DataFiles.h"
#include "support/Process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Kind {
    LinkToFile,
    LinkToFolder,
    Pipe,
    Folder,
    Unreadable,
    UnsearchableParent,
    LongName,
    LinkLoop,
    Device,
    DeepNesting,
};

const char* KindName(Kind k) {
    switch (k) {
        case Kind::LinkToFile: return "LinkToFile";
        case Kind::LinkToFolder: return "LinkToFolder";
        case Kind::Pipe: return "Pipe";
        case Kind::Folder: return "Folder";
        case Kind::Unreadable: return "Unreadable";
        case Kind::UnsearchableParent: return "UnsearchableParent";
        case Kind::LongName: return "LongName";
        case Kind::LinkLoop: return "LinkLoop";
        case Kind::Device: return "Device";
        case Kind::DeepNesting: return "DeepNesting";
    }
    return "";
}

// How the game must end: going on with the thing left as it was; going on with the thing
// replaced by the game's own regular file (a link or pipe under the name of a file the game
// rewrites whole: the name is replaced, never what a link named); going on with the thing set
// aside under another name (something in the store's place that is no store); or stopping with a
// line that names the file.
enum class End { GoesOn, Replaced, SetAside, Stops };

// What the game is asked to do: a few frames of the menu (the store, the settings, the log and
// the push files), or a whole song won by autoplay (replays and attribution too).
enum class Run { Menu, Song, Touches, Replay, DataDir };

struct Case {
    const char* file;  // in the data folder, or the option's file for Touches, Replay and DataDir
    Run run;
    Kind kind;
    End end;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.file << " as " << KindName(c.kind);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (char c : std::string(info.param.file))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + KindName(info.param.kind);
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path below `folder` with its kind and contents: what "left as it was" compares.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status();
        std::string what = fs::is_symlink(st)     ? "link " + fs::read_symlink(it->path()).string()
                           : fs::is_directory(st) ? "folder"
                           : fs::is_regular_file(st) ? "file " + Read(it->path())
                                                     : "other";
        out[fs::relative(it->path(), folder).string()] = what;
    }
    return out;
}

std::string Deep(int levels) {
    return std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']');
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

class HostileFile : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        const char* data = std::getenv("GAME_DATA_DIR");
        root = fs::path(data ? data : fs::temp_directory_path().string()) / "hostile" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        dir = root / "data";
        outside = root / "outside";
        fs::create_directories(dir);
        fs::create_directories(outside / "folder");
        // What a planted link points at: a file, and a folder of files that look like replays,
        // push messages and logs.
        Write(outside / "victim", "not the game's\n");
        for (int i = 0; i < 60; ++i)
            Write(outside / "folder" / ("old-" + std::to_string(i) + ".touches"), "0 0 down\n");
        Write(outside / "folder" / "message.json", R"({"messageId":"m1","data":{}})");
        Write(outside / "folder" / "game.log", "someone else's log\n");
        Write(outside / "touches", "1 0 down\n2 0 up\n");
    }
    void TearDown() override {
        // Modes back first, so that the folder can be removed (a loop of links is never followed).
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_symlink(ec))
                ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(root.c_str(), 0700);
        fs::remove_all(root, ec);
    }

    // Puts the hostile thing at `place`; false (and the test skipped) when this machine cannot.
    bool Plant(const fs::path& place, Kind kind) {
        fs::create_directories(place.parent_path());
        switch (kind) {
            case Kind::LinkToFile:
                fs::create_symlink(outside / "victim", place);
                return true;
            case Kind::LinkToFolder:
                fs::create_symlink(outside / "folder", place);
                return true;
            case Kind::Pipe:
                return ::mkfifo(place.c_str(), 0600) == 0;
            case Kind::Folder:
                fs::create_directories(place / "inside");
                Write(place / "inside" / "keep", "kept\n");
                return true;
            case Kind::Unreadable:
                // Root reads through any mode: these cases run the game as an unprivileged user.
                Write(place, "rhythm-game preferences 1\nend 0 0000000000000000\n");
                ::chmod(place.c_str(), 0);
                unprivileged = true;
                return true;
            case Kind::UnsearchableParent:
                fs::create_directories(place.parent_path());
                ::chmod(place.parent_path().c_str(), 0);
                unprivileged = true;
                return true;
            case Kind::LongName:
            case Kind::DeepNesting:
                return true;  // a name or contents, made by the case itself
            case Kind::LinkLoop:
                fs::create_symlink(place.filename(), place);
                return true;
            case Kind::Device:
                // A character device like /dev/zero, which never ends: making one takes root.
                return RunningAsRoot() && ::mknod(place.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
        }
        return false;
    }

    testing_support::ProcessOutcome Game(std::vector<std::string> args) {
        std::vector<std::string> argv;
        if (unprivileged && RunningAsRoot()) {
            // Everything the game may use is the unprivileged user's, as a player's would be.
            std::error_code ec;
            for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end;
                 it.increment(ec))
                ::lchown(it->path().c_str(), 65534, 65534);
            ::lchown(root.c_str(), 65534, 65534);
            argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        argv.push_back(GAME_PROGRAM);
        argv.insert(argv.end(), args.begin(), args.end());
        // Bounded by the harness: a case that blocks or spins is killed and fails below. Generous
        // for a sanitized build on a loaded machine; a hang never ends at all.
        return testing_support::RunToEnd(
            std::move(argv),
            testing_support::EnvironmentWith({"GAME_DATA_DIR"}, {"GAME_DATA_DIR=" + dir.string()}),
            true, std::chrono::seconds(90));
    }

    fs::path root, dir, outside;
    bool unprivileged = false;
};

const std::vector<std::string> kMenu = {"--headless", "--from-menu", "--frames", "60"};
const std::vector<std::string> kSong = {"--headless", "--from-menu", "--song",  "tutorial",
                                        "--diff",     "0",           "--autoplay", "--quit-after-result",
                                        "--fps",      "30"};

TEST_P(HostileFile, EndsCleanlyAndTouchesNothingOutside) {
    const Case c = GetParam();
    fs::path place = c.run == Run::Menu || c.run == Run::Song ? dir / c.file
                     : c.run == Run::Touches                 ? root / "input" / "presses"
                     : c.run == Run::Replay                  ? root / "input" / "replay.touches"
                                                             : root / "input" / "data";
    if (c.kind == Kind::LongName)
        place = place.parent_path() / std::string(300, 'n');
    std::vector<std::string> args;
    switch (c.run) {
        case Run::Menu:
            args = kMenu;
            break;
        case Run::Song:
            args = kSong;
            break;
        case Run::Touches:
            args = {"--headless", "--song", "tutorial", "--frames", "30", "--touches", place.string()};
            break;
        case Run::Replay:
            args = {"--replay", place.string(), "--headless", "--quit-after-result"};
            break;
        case Run::DataDir:
            args = kMenu;
            args.insert(args.end(), {"--data-dir", place.string()});
            break;
    }
    if (!Plant(place, c.kind))
        GTEST_SKIP() << "this machine cannot make " << KindName(c.kind);
    if (unprivileged && RunningAsRoot() && !testing_support::SearchableByOthers(root))
        GTEST_SKIP() << "the unprivileged user cannot reach " << root.string();
    if (c.kind == Kind::DeepNesting)
        Write(place, Deep(20000));
    if (c.kind == Kind::Unreadable && c.run == Run::DataDir) {
        fs::remove(place);
        fs::create_directories(place);
        ::chmod(place.c_str(), 0);
    }
    const auto outsideBefore = Snapshot(outside);
    struct stat placed {};
    const bool hadPlace = ::lstat(place.c_str(), &placed) == 0;

    const testing_support::ProcessOutcome o = Game(args);
    ASSERT_NE(o.status, -1) << "the game did not end by itself:\n" << o.output;

    EXPECT_EQ(Snapshot(outside), outsideBefore) << "something outside the data folder changed";
    struct stat after {};
    const bool hasPlace = ::lstat(place.c_str(), &after) == 0;
    switch (c.end) {
        case End::Stops:
            EXPECT_NE(o.status, 0) << o.output;
            EXPECT_NE(o.output.find(place.filename().string()), std::string::npos)
                << "no line names " << place << ":\n" << o.output;
            break;
        case End::GoesOn:
            EXPECT_EQ(o.status, 0) << o.output;
            // Left as it was: the same kind of thing under the same name (links and folders
            // are compared by the snapshot of the data folder where they live in it).
            if (hadPlace && c.kind != Kind::DeepNesting) {
                EXPECT_TRUE(hasPlace) << place << " was moved or removed";
                EXPECT_EQ(after.st_mode & S_IFMT, placed.st_mode & S_IFMT) << place;
            }
            break;
        case End::Replaced:
            EXPECT_EQ(o.status, 0) << o.output;
            EXPECT_TRUE(!hasPlace || S_ISREG(after.st_mode)) << place << " is not the game's file";
            break;
        case End::SetAside: {
            EXPECT_EQ(o.status, 0) << o.output;
            bool moved = false;
            for (const auto& entry : fs::directory_iterator(place.parent_path())) {
                const std::string name = entry.path().filename().string();
                moved = moved || name.starts_with(place.filename().string() + ".corrupt-");
            }
            EXPECT_TRUE(moved) << place << " was not set aside:\n" << o.output;
            break;
        }
    }
}

// Files the game itself writes in the data folder never follow a link, block on a pipe, or go
// into a linked folder; a refused store stops the game before anything is played.
const Case kCases[] = {
    // The log: appended only to a regular file of its own; otherwise the game goes on without it.
    {"game.log", Run::Menu, Kind::LinkToFile, End::GoesOn},
    {"game.log", Run::Menu, Kind::LinkToFolder, End::GoesOn},
    {"game.log", Run::Menu, Kind::Pipe, End::GoesOn},
    {"game.log", Run::Menu, Kind::Folder, End::GoesOn},
    {"game.log", Run::Menu, Kind::LinkLoop, End::GoesOn},
    {"game.log", Run::Menu, Kind::Device, End::GoesOn},
    {"game.log", Run::Menu, Kind::Unreadable, End::GoesOn},
    // The store: a file it may not use stops the game, nothing renamed; something that is no
    // file at all is set aside and a new store started.
    {"preferences.dat", Run::Menu, Kind::LinkToFile, End::Stops},
    {"preferences.dat", Run::Menu, Kind::LinkToFolder, End::Stops},
    {"preferences.dat", Run::Menu, Kind::LinkLoop, End::Stops},
    {"preferences.dat", Run::Menu, Kind::Unreadable, End::Stops},
    {"preferences.dat", Run::Menu, Kind::Pipe, End::SetAside},
    {"preferences.dat", Run::Menu, Kind::Folder, End::SetAside},
    {"preferences.dat", Run::Menu, Kind::Device, End::SetAside},
    {"preferences.dat", Run::Menu, Kind::DeepNesting, End::SetAside},
    // Its temporary file: whatever is planted there is replaced, never written through; a
    // folder in the way fails the save, and so the run.
    {"preferences.dat.tmp", Run::Menu, Kind::LinkToFile, End::Replaced},
    {"preferences.dat.tmp", Run::Menu, Kind::LinkToFolder, End::Replaced},
    {"preferences.dat.tmp", Run::Menu, Kind::Pipe, End::Replaced},
    {"preferences.dat.tmp", Run::Menu, Kind::Folder, End::Stops},
    // The lock file that claims the folder for one game: only a regular file of its own is
    // locked; anything else stops the game before it starts, naming it, and is left as it was.
    {"game.lock", Run::Menu, Kind::LinkToFile, End::Stops},
    {"game.lock", Run::Menu, Kind::Pipe, End::Stops},
    {"game.lock", Run::Menu, Kind::Folder, End::Stops},
    {"game.lock", Run::Menu, Kind::Device, End::Stops},
    // The settings file: anything but a readable file is left alone and the defaults used;
    // contents too deep to be settings are set aside.
    {"settings.json", Run::Menu, Kind::LinkToFile, End::GoesOn},
    {"settings.json", Run::Menu, Kind::Pipe, End::GoesOn},
    {"settings.json", Run::Menu, Kind::Folder, End::GoesOn},
    {"settings.json", Run::Menu, Kind::Unreadable, End::GoesOn},
    {"settings.json", Run::Menu, Kind::LinkLoop, End::GoesOn},
    {"settings.json", Run::Menu, Kind::Device, End::GoesOn},
    {"settings.json", Run::Menu, Kind::DeepNesting, End::SetAside},
    // The push files and inbox.
    {"push-token", Run::Menu, Kind::LinkToFile, End::Replaced},
    {"push-token", Run::Menu, Kind::Pipe, End::Replaced},
    {"push-token", Run::Menu, Kind::Folder, End::GoesOn},
    {"push-topics.json", Run::Menu, Kind::LinkToFile, End::Replaced},
    {"push-topics.json", Run::Menu, Kind::Pipe, End::Replaced},
    {"push-topics.json", Run::Menu, Kind::DeepNesting, End::SetAside},
    {"push-inbox", Run::Menu, Kind::LinkToFolder, End::GoesOn},
    {"push-inbox", Run::Menu, Kind::Pipe, End::GoesOn},
    {"push-inbox", Run::Menu, Kind::LinkLoop, End::GoesOn},
    {"push-inbox/x", Run::Menu, Kind::UnsearchableParent, End::GoesOn},
    {"ImportantMessage", Run::Menu, Kind::LinkToFile, End::GoesOn},
    {"ImportantMessage", Run::Menu, Kind::Pipe, End::GoesOn},
    // Written once a song is played: its replay and the ad attribution.
    {"replays", Run::Song, Kind::LinkToFolder, End::GoesOn},
    {"replays", Run::Song, Kind::Pipe, End::GoesOn},
    {"attribution.jsonl", Run::Song, Kind::LinkToFile, End::GoesOn},
    {"attribution.jsonl", Run::Song, Kind::Pipe, End::GoesOn},
    {"attribution.jsonl", Run::Song, Kind::Device, End::GoesOn},
    // Files the options name: a touch file and a replay are read only when they are regular
    // files; anything else stops the run at once with the file's name.
    {"--touches", Run::Touches, Kind::LinkToFolder, End::Stops},
    {"--touches", Run::Touches, Kind::Pipe, End::Stops},
    {"--touches", Run::Touches, Kind::Folder, End::Stops},
    {"--touches", Run::Touches, Kind::Unreadable, End::Stops},
    {"--touches", Run::Touches, Kind::UnsearchableParent, End::Stops},
    {"--touches", Run::Touches, Kind::LongName, End::Stops},
    {"--touches", Run::Touches, Kind::LinkLoop, End::Stops},
    {"--touches", Run::Touches, Kind::Device, End::Stops},
    {"--replay", Run::Replay, Kind::Pipe, End::Stops},
    {"--replay", Run::Replay, Kind::Folder, End::Stops},
    {"--replay", Run::Replay, Kind::Unreadable, End::Stops},
    {"--replay", Run::Replay, Kind::LinkLoop, End::Stops},
    {"--replay", Run::Replay, Kind::Device, End::Stops},
    {"--replay", Run::Replay, Kind::DeepNesting, End::Stops},
    // The data folder itself: one the game cannot make, search or write stops it before it
    // starts.
    {"--data-dir", Run::DataDir, Kind::LinkToFile, End::Stops},
    {"--data-dir", Run::DataDir, Kind::Pipe, End::Stops},
    {"--data-dir", Run::DataDir, Kind::Unreadable, End::Stops},
    {"--data-dir", Run::DataDir, Kind::UnsearchableParent, End::Stops},
    {"--data-dir", Run::DataDir, Kind::LongName, End::Stops},
    {"--data-dir", Run::DataDir, Kind::LinkLoop, End::Stops},
    {"--data-dir", Run::DataDir, Kind::Device, End::Stops},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
