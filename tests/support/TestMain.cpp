// The main of every test executable: sets the environment the tests rely on (unless the caller
// set it already), so a test binary behaves the same run by ctest or by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace {
// Tells this test process from the others ctest runs beside it. WebAssembly under node has no
// process of its own (every getpid() is 42), so there a random number stands in.
std::string ProcessTag() {
#if defined(__EMSCRIPTEN__)
    return "web-" + std::to_string(std::random_device{}());
#else
    return std::to_string(getpid());
#endif
}
}  // namespace

int main(int argc, char** argv) {
    setenv("GAME_SOURCE_DIR", GAME_TEST_SOURCE_DIR, 0);
    // ctest runs many test processes at once: each gets a data folder of its own, so that one
    // song's stored progress or preference store never races another's. Removed at the end.
    std::filesystem::path ownData;
    if (!std::getenv("GAME_DATA_DIR")) {
        ownData = std::filesystem::path(GAME_TEST_DATA_DIR) / ("run-" + ProcessTag());
        std::error_code ec;
        std::filesystem::remove_all(ownData, ec);
        std::filesystem::create_directories(ownData, ec);
        setenv("GAME_DATA_DIR", ownData.c_str(), 1);
    }
    // No window and no sound card in tests; pixel tests switch to the offscreen driver.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (!ownData.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(ownData, ec);
    }
    return status;
}
