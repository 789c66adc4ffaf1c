// The log file: one entry per call, whatever the text holds. Text from outside the game may carry
// line breaks and control characters; in the file they cannot pass for entries of their own.
#include "platform/engine/DataPath.h"
#include "platform/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

}  // namespace
