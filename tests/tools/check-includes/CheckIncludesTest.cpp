// The include check on small trees of its own: what each area of the tree may include and link,
// the includes found as the compiler finds them, and the exact line that names a refusal.
#include "support/Process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Headers every tree holds, one in each area and folder the cases reach.
const char* const kHeaders[] = {
    "src/platform/scene.h",
    "src/play/Judge.h",
    "src/menu/Cell.h",
    "src/app/Main.h",
    "src/automation/Flow.h",
    "tools/chart-run/ChartRun.h",
    "tests/support/play/Field.h",
    "tests/play/Harness.h",
    "bench/common/Counter.h",
    "fuzz/common/Corpus.h",
};

struct Case {
    const char* file;     // the file written with the one include
    const char* target;   // what it includes, in quotes
    const char* refusal;  // the line the check prints, or "" when the include is allowed
};

class CheckIncludes : public ::testing::Test {
  protected:
    CheckIncludes() {
        const char* data = std::getenv("GAME_DATA_DIR");
        root_ = fs::path(data ? data : "/tmp") / ("check-includes-" + std::to_string(getpid()));
    }
    void SetUp() override {
        fs::remove_all(root_);
        for (const char* header : kHeaders)
            Write(header, "#pragma once\n");
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const std::string& file, const std::string& text) {
        fs::create_directories((root_ / file).parent_path());
        std::ofstream(root_ / file) << text;
    }
    testing_support::ProcessOutcome Check(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {GAME_PYTHON, GAME_CHECK_INCLUDES};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(root_.string());
        return testing_support::RunToEnd(args, testing_support::EnvironmentWith({}, {}), false,
                                         std::chrono::seconds(60));
    }

    fs::path root_;
};

TEST_F(CheckIncludes, EachAreaIncludesOnlyWhatItMay) {
    const Case cases[] = {
        // The game reaches nothing outside src/, whichever way the name is written.
        {"src/play/Judge.cpp", "play/Harness.h",
         "src/play/Judge.cpp:1: \"play/Harness.h\" is tests/play/Harness.h: src/ may include and "
         "link only src/"},
        {"src/app/Run.cpp", "ChartRun.h",
         "src/app/Run.cpp:1: \"ChartRun.h\" is tools/chart-run/ChartRun.h: src/ may include and "
         "link only src/"},
        {"src/menu/Cell.cpp", "common/Counter.h",
         "src/menu/Cell.cpp:1: \"common/Counter.h\" is bench/common/Counter.h: src/ may include "
         "and link only src/"},
        // Tools reach no tests, test support no suite, benchmarks and fuzz targets not each other.
        {"tools/chart-run/ChartRun.cpp", "support/play/Field.h",
         "tools/chart-run/ChartRun.cpp:1: \"support/play/Field.h\" is tests/support/play/Field.h: "
         "tools/ may include and link only src/, tools/"},
        {"tests/support/play/Field.cpp", "play/Harness.h",
         "tests/support/play/Field.cpp:1: \"play/Harness.h\" is tests/play/Harness.h: "
         "tests/support/ may include and link only src/, tools/, tests/support/"},
        {"fuzz/play/FuzzJudge.cpp", "common/Counter.h",
         "fuzz/play/FuzzJudge.cpp:1: \"common/Counter.h\" is bench/common/Counter.h: fuzz/ may "
         "include and link only src/, tools/, tests/support/, tests/, fuzz/"},
        // Inside src/ the folder order still holds.
        {"src/play/Judge.cpp", "menu/Cell.h",
         "src/play/Judge.cpp:1: play may not include menu (\"menu/Cell.h\"): the order is "
         "automation → app → menu → ads → push → play → presentation → catalogue → telemetry → vsdk → "
         "platform"},
        // The game library never names its drivers; only the program's entry point joins them.
        {"src/app/Run.cpp", "automation/Flow.h",
         "src/app/Run.cpp:1: the game does not include its drivers (\"automation/Flow.h\"): the order "
         "is automation → app → menu → ads → push → play → presentation → catalogue → telemetry → "
         "vsdk → platform"},
        // What may be.
        {"src/play/Judge.cpp", "platform/scene.h", ""},
        {"src/app/main.cpp", "automation/Flow.h", ""},
        {"src/automation/Flow.cpp", "app/Main.h", ""},
        {"tools/chart-run/ChartRun.cpp", "play/Judge.h", ""},
        {"tests/play/JudgeTest.cpp", "ChartRun.h", ""},
        {"tests/play/JudgeTest.cpp", "support/play/Field.h", ""},
        {"bench/play/bench_play.cpp", "support/play/Field.h", ""},
        {"bench/play/bench_play.cpp", "play/Harness.h", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " includes " + c.target);
        TearDown();
        SetUp();
        Write(c.file, std::string("#") + "include \"" + c.target + "\"\n");
        const testing_support::ProcessOutcome run = Check();
        if (*c.refusal) {
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find(std::string(c.refusal) + "\n"), std::string::npos)
                << run.output;
        } else {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output.find(c.file), std::string::npos) << run.output;
        }
    }
}

TEST_F(CheckIncludes, AFolderOfSrcOutsideTheOrderIsNamedOnce) {
    Write("src/chartrun/Core.h", "#pragma once\n");
    Write("src/chartrun/Core.cpp", std::string("#") + "include \"chartrun/Core.h\"\n");
    const testing_support::ProcessOutcome run = Check();
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string line =
        "src/chartrun/: a folder the order does not know (automation → app → menu → ads → push → "
        "play → presentation → catalogue → telemetry → vsdk → platform); name it in GAME_ORDER or "
        "PROGRAM_FOLDERS of scripts/check-includes\n";
    const size_t at = run.output.find(line);
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(line, at + 1), std::string::npos) << run.output;
}

TEST_F(CheckIncludes, TheGameProgramLinksNothingFromOutsideSrcHoweverFarDown) {
    // As CMake writes it: name, folder, type, what it links.
    Write("links.tsv",
          "game\tsrc/app\tEXECUTABLE\tapp\n"
          "app\tsrc/app\tSTATIC_LIBRARY\tplay;runner\n"
          "play\tsrc/play\tSTATIC_LIBRARY\t\n"
          "runner\tsrc/automation\tSTATIC_LIBRARY\tfield\n"
          "field\ttests/support\tSTATIC_LIBRARY\tplay\n"
          "chart-run\ttools/chart-run\tEXECUTABLE\tplay\n"
          "play_tests\ttests/play\tEXECUTABLE\tfield;play\n");
    const testing_support::ProcessOutcome run = Check({"--links", (root_ / "links.tsv").string()});
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char* line :
         {"src/automation: runner links field (tests/support): src/ may include and link only "
          "src/\n",
          "src/app: the program game links field (tests/support) through app → runner: programs "
          "of src/ link only libraries of src/\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    // The tool and the tests link what they may.
    EXPECT_EQ(run.output.find("chart-run links"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("play_tests links"), std::string::npos) << run.output;
}

TEST_F(CheckIncludes, CommandLineMistakesNameTheArgument) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "check-includes: unknown option --bogus\n"},
        {{"--links"}, "check-includes: --links takes a file (--links FILE)\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {GAME_PYTHON, GAME_CHECK_INCLUDES};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testing_support::ProcessOutcome run = testing_support::RunToEnd(
            args, testing_support::EnvironmentWith({}, {}), false, std::chrono::seconds(60));
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    const testing_support::ProcessOutcome missing =
        Check({"--links", (root_ / "no-such-links.tsv").string()});
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find((root_ / "no-such-links.tsv").string() + ": no such file\n"),
              std::string::npos)
        << missing.output;
}

}  // namespace
