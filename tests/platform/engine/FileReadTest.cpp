// Capped whole-file reads: files up to the cap are read whole; folders, devices, pipes, files
// over the cap and files that hold more than their size says are refused with one line naming
// the file, without reading (or growing memory) past the cap.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace engine;

class FileReadTest : public ::testing::Test {
  protected:
    FileReadTest() {
        const char* data = std::getenv("GAME_DATA_DIR");
        dir = fs::path(data ? data : fs::temp_directory_path().string()) /
              ("file-read-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    ~FileReadTest() override { fs::remove_all(dir); }
    fs::path Write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path dir;
};

TEST_F(FileReadTest, ReadsFilesUpToTheCapWhole) {
    std::string bytes("a\0b\xff\n", 5);
    FileText r = ReadFileCapped(Write("five", bytes), 5, "a chart");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.text, bytes);
    FileText empty = ReadFileCapped(Write("empty", ""), 5, "a chart");
    ASSERT_TRUE(empty.ok()) << empty.error;
    EXPECT_EQ(empty.text, "");
    // Bigger than the first read buffer, so the buffer has to grow.
    std::string big(300000, 'x');
    FileText whole = ReadFileCapped(Write("big", big), big.size(), "a chart");
    ASSERT_TRUE(whole.ok()) << whole.error;
    EXPECT_EQ(whole.text.size(), big.size());
}

TEST_F(FileReadTest, RefusesWhatIsNoFileOrTooBigWithOneLineNamingIt) {
    fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path sparse = dir / "sparse";
    Write("sparse", "");
    fs::resize_file(sparse, 17 * kMiB);  // no disk used; the size alone refuses it
    const struct {
        const char* what;
        fs::path file;
        size_t cap;
        const char* message;
    } cases[] = {
        {"over the cap by one byte", Write("six", "123456"), 5,
         "is 6 bytes, over the limit of 5 bytes for a chart"},
        {"over a big cap", sparse, 16 * kMiB, "is 17 MiB, over the limit of 16 MiB for a chart"},
        {"a folder", dir, 100, "is a folder, not a chart"},
        {"an endless device", "/dev/zero", 100, "is not a regular file"},
        {"a pipe with no writer", fifo, 100, "is not a regular file"},
        {"missing", dir / "absent", 100, "cannot be read (No such file or directory)"},
        // Files under /proc say they are empty; what they hold still counts against the cap.
        {"more than its size says", "/proc/self/maps", 16, "holds more than the limit of 16 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileText r = ReadFileCapped(c.file, c.cap, "a chart");
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.text.empty());
        EXPECT_EQ(r.error.rfind(c.file.string() + ": ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
    EXPECT_EQ(ReadFileCapped(dir / "absent", 1, "a chart").systemError, ENOENT);
    // Streamed readers get the same answer without reading.
    EXPECT_NE(CheckFileCapped(fifo, 100, "an audio clip").find("is not a regular file"),
              std::string::npos);
    EXPECT_NE(CheckFileCapped(sparse, kMiB, "an audio clip").find("over the limit of 1 MiB"),
              std::string::npos);
    EXPECT_EQ(CheckFileCapped(sparse, 32 * kMiB, "an audio clip"), "");
}

}  // namespace
