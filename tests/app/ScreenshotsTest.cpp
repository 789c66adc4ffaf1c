// The README's pictures: scripts/screenshots run on the test build writes its four PNGs at their
// size into the build folder (screenshots-readme/); a moment that cannot come and the script's
// command-line mistakes fail the run, naming what was wrong. The pictures' content is for people
// to look at, not checked here.
#include "support/Process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;     // the exit status, or -1 when it did not end by itself in time
    std::string output;  // standard output and error together
};

Outcome RunProgram(std::vector<std::string> args) {
    // Generous: four sanitized runs and their PNG shrinking on a loaded machine.
    testing_support::ProcessOutcome run = testing_support::RunToEnd(
        std::move(args), testing_support::EnvironmentWith({}, {}), true, std::chrono::seconds(240));
    return {run.status, std::move(run.output)};
}

// Width and height from a PNG's header chunk; zeros when the file is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (in.gcount() != sizeof h || std::memcmp(h, signature, 8) != 0 ||
        std::memcmp(h + 12, "IHDR", 4) != 0)
        return {0, 0};
    auto be = [&](int at) {
        return uint32_t{h[at]} << 24 | uint32_t{h[at + 1]} << 16 | uint32_t{h[at + 2]} << 8 |
               uint32_t{h[at + 3]};
    };
    return {be(16), be(20)};
}

class ScreenshotsTest : public ::testing::Test {
  protected:
    ScreenshotsTest() {
        const char* data = std::getenv("GAME_DATA_DIR");
        dir = fs::path(data ? data : fs::temp_directory_path().string()) / "screenshots" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    fs::path dir;
};

TEST_F(ScreenshotsTest, TheScriptWritesTheFourReadmePicturesAtTheirSize) {
    const fs::path out = GAME_README_SHOTS_DIR;
    fs::remove_all(out);
    const Outcome o = RunProgram({GAME_SCREENSHOTS_SCRIPT, "--game", GAME_PROGRAM, out.string()});
    ASSERT_EQ(o.status, 0) << o.output;
    for (const char* name : {"menu", "play", "win", "ad"}) {
        SCOPED_TRACE(name);
        const fs::path png = out / (std::string(name) + ".png");
        ASSERT_TRUE(fs::exists(png));
        EXPECT_GT(fs::file_size(png), 0u);
        EXPECT_LE(fs::file_size(png), 200u * 1024) << "more than a README carries";
        EXPECT_EQ(PngSize(png), (std::pair<uint32_t, uint32_t>{960, 540}));
        EXPECT_NE(o.output.find("wrote " + png.string()), std::string::npos) << o.output;
    }
}

TEST_F(ScreenshotsTest, AMomentThatCannotComeFailsTheRunAndWritesNothing) {
    // Nothing pressed: the song is lost before the play screen is ever busy.
    const fs::path touches = dir / "none.txt";
    std::ofstream(touches) << "";
    const fs::path shot = dir / "busy.png";
    const Outcome lost = RunProgram({GAME_PROGRAM, "--data-dir", (dir / "data").string(),
                                     "--screenshot", shot.string(), "--song", "tamberlo",
                                     "--touches", touches.string(), "--screenshot-at", "busy"});
    EXPECT_EQ(lost.status, 1) << lost.output;
    EXPECT_NE(lost.output.find("--screenshot-at busy: the song ended before"), std::string::npos)
        << lost.output;
    EXPECT_FALSE(fs::exists(shot));

    const Outcome alone = RunProgram({GAME_PROGRAM, "--screenshot-at", "ad"});
    EXPECT_EQ(alone.status, 2) << alone.output;
    EXPECT_NE(alone.output.find("--screenshot-at ad needs --screenshot FILE"), std::string::npos)
        << alone.output;
}

TEST_F(ScreenshotsTest, TheScriptsMistakesNameTheArgument) {
    const std::string file = (dir / "file").string();
    std::ofstream(file) << "x";
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--game"}, "--game needs the game program"},
        {{"--game", (dir / "absent").string()}, "is not a program that can be run"},
        {{"--game", GAME_PROGRAM, "one", "two"}, "one folder only, not also two"},
        {{"--game", GAME_PROGRAM, file}, "is not a folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {GAME_SCREENSHOTS_SCRIPT};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = RunProgram(args);
        EXPECT_EQ(o.status, 2) << o.output;
        EXPECT_NE(o.output.find(c.says), std::string::npos) << o.output;
    }
}

}  // namespace
