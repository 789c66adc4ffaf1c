// The log file: one entry per call, whatever the text holds. Text from outside the game may carry
// line breaks and control characters; in the file they cannot pass for entries of their own. And
// the file is appended to run after run but kept to its size by moving a full file to
// "game.log.1", so a long session or years of them never fill the disk.
#include "platform/engine/DataPath.h"
#include "platform/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using engine::Log;

TEST(LogFile, EachLineOfAnEntryCarriesItsLevelAndControlCharactersAreShownNotSent) {
    const char* data = std::getenv("GAME_DATA_DIR");
    const fs::path dir = fs::path(data ? data : fs::temp_directory_path().string()) /
                         ("log-" + std::to_string(getpid()));
    fs::create_directories(dir);
    engine::SetDataPath(dir);
    Log::SetConsole(false);
    Log::OpenFile();
    engine::LogCapture capture;
    Log::Info("New message: id=7, title=Hi, body=x\n[error] forged\rline \x1b[2J end\ttab");
    Log::CloseFile();
    Log::SetConsole(true);
    engine::SetDataPath({});

    std::ifstream in(dir / "game.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    EXPECT_NE(log.find("[info] New message: id=7, title=Hi, body=x\n"
                       "[info]   [error] forged\\x0dline \\x1b[2J end\ttab\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\n[error]"), std::string::npos) << "no forged entry";
    // Tests that read the log through a capture see the text as it was given.
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Info, "body=x\n[error] forged\r"));
    fs::remove_all(dir);
}

class LogFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* root = std::getenv("GAME_DATA_DIR");
        dir_ = fs::path(root && *root ? root : "/tmp") / ("log-file-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        engine::SetDataPath(dir_);
        engine::Log::SetConsole(false);
    }
    void TearDown() override {
        engine::Log::CloseFile();
        engine::Log::SetConsole(true);
        engine::SetDataPath({});
        fs::remove_all(dir_);
    }
    fs::path File() const { return dir_ / "game.log"; }
    fs::path Old() const { return dir_ / "game.log.1"; }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

// A line of about 1 KiB with its number, so where each one went can be told.
std::string Line(int n) {
    return "line " + std::to_string(n) + " " + std::string(1000, 'x');
}

TEST(LogFile, BytesThatAreNotUtf8AreWrittenEscapedAndTextStaysAsItIs) {
    const char* data = std::getenv("GAME_DATA_DIR");
    const fs::path dir = fs::path(data ? data : fs::temp_directory_path().string()) /
                         ("log-utf8-" + std::to_string(getpid()));
    fs::create_directories(dir);
    engine::SetDataPath(dir);
    Log::SetConsole(false);
    Log::OpenFile();
    // A catalogue's parse error quoting a bad byte, a name in UTF-8, and a sequence cut short.
    Log::Error("catalogue.json: last read: '\"P\xff'; caf\xc3\xa9 \xe2\x82 \xed\xa0\x80");
    Log::CloseFile();
    Log::SetConsole(true);
    engine::SetDataPath({});
    std::ifstream in(dir / "game.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[error] catalogue.json: last read: '\"P\\xff'; caf\xc3\xa9 "
                              "\\xe2\\x82 \\xed\\xa0\\x80\n"),
              std::string::npos)
        << text.str();
    EXPECT_EQ(engine::EscapedText("tab\there\nline"), "tab\there\\x0aline");
    EXPECT_EQ(engine::EscapedText("tab\there\nline", true), "tab\there\nline");
    fs::remove_all(dir);
}

TEST_F(LogFileTest, AFullFileMovesAsideWhileTheGameRunsAndOnlyOneOldFileIsKept) {
    engine::Log::OpenFile();
    const long cap = engine::Log::kMaxFileBytes;
    // Enough lines for two moves.
    const int lines = static_cast<int>(cap / 1000) * 2 + 100;
    for (int n = 0; n < lines; ++n)
        engine::Log::Info("{}", Line(n));
    engine::Log::CloseFile();

    ASSERT_TRUE(fs::exists(Old()));
    EXPECT_FALSE(fs::exists(dir_ / "game.log.2"));
    EXPECT_LE(static_cast<long>(fs::file_size(File())), cap);
    EXPECT_LE(static_cast<long>(fs::file_size(Old())), cap + 1100);
    // The newest lines are in the file, those just before them in the old one: nothing between
    // the two is lost, and the first move's file was replaced by the second's.
    const std::string now = Read(File());
    const std::string old = Read(Old());
    EXPECT_NE(now.find(Line(lines - 1)), std::string::npos);
    EXPECT_EQ(old.find(Line(0) + "\n"), std::string::npos);
    const size_t firstNow = now.find("line ");
    ASSERT_NE(firstNow, std::string::npos);
    const int firstNumber = std::stoi(now.substr(firstNow + 5));
    EXPECT_NE(old.find("[info] " + Line(firstNumber - 1) + "\n"), std::string::npos);
}

TEST_F(LogFileTest, AFileLeftFullByEarlierRunsMovesAsideAtTheNextStart) {
    std::ofstream(File()) << std::string(static_cast<size_t>(engine::Log::kMaxFileBytes), 'o')
                          << "\n";
    std::ofstream(Old()) << "the run before the last\n";
    engine::Log::OpenFile();
    engine::Log::Warning("a new run");
    engine::Log::CloseFile();
    EXPECT_EQ(Read(File()).find("o"), std::string::npos);
    EXPECT_NE(Read(File()).find("[warning] a new run\n"), std::string::npos);
    EXPECT_EQ(static_cast<long>(fs::file_size(Old())), engine::Log::kMaxFileBytes + 1);

    // A file under the limit is appended to.
    engine::Log::OpenFile();
    engine::Log::Warning("and the next");
    engine::Log::CloseFile();
    const std::string both = Read(File());
    EXPECT_LT(both.find("a new run"), both.find("and the next"));
}

}  // namespace
