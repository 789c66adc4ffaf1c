// The main of every test executable: sets the environment the tests rely on (unless the caller
// set it already), so a test binary behaves the same run by ctest or by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("GAME_SOURCE_DIR", GAME_TEST_SOURCE_DIR, 0);
    setenv("GAME_DATA_DIR", GAME_TEST_DATA_DIR, 0);
    // No window and no sound card in tests; pixel tests switch to the offscreen driver.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
