// The app's own files as tests handle them: a data folder of the test's own, files read and
// written whole, and the copies the game set aside as damaged ("<name>.corrupt-<time>").
#pragma once

#include "platform/data_path.h"
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A test in a data folder of its own, inside the run's and named after the test, with the
// preference store read from it: it starts empty, and nothing of it is left after the test.
class DataFolderTest : public ::testing::Test {
  protected:
    explicit DataFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        previous = engine::DataPath();
        dir = previous / (prefix_ + "-" + std::to_string(getpid()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        engine::SetDataPath(dir);
        engine::PreferenceStore::Reload();
    }
    void TearDown() override {
        engine::PreferenceStore::Reload();
        engine::SetDataPath(previous);
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path previous;  // the run's data folder
    std::filesystem::path dir;       // the test's

  private:
    std::string prefix_;
};

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

// Whether another user can reach `p`: every folder above it lets others search it. Tests that
// run the game as an unprivileged user need it (a clone inside a folder of root's own does not).
inline bool SearchableByOthers(std::filesystem::path p) {
    for (p = std::filesystem::absolute(p).parent_path(); !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
        if (p == p.root_path())
            break;
    }
    return true;
}

// Every entry of `dir` in name order; none when it does not exist.
inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(dir)) {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every file of `dir` set aside as damaged, of whatever name.
inline std::vector<std::filesystem::path> SetAside(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos)
            out.push_back(e.path());
    return out;
}

}  // namespace testing_support
