// The headless chart runner's core: plays a chart on the real chart player, judge and pool with
// virtual audio and scripted touches, and writes one JSON line per callback and a summary.
#pragma once

#include "play/TouchFile.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chartrun {

struct Options {
    std::string chartPath;
    std::string touchesPath;  // empty: no touches
    double fps = 60;
    std::optional<double> clipLength;  // seconds; default: last note end + 3 s
    float spawnY = 4;
    float targetY = -2;
    double audioClockRate = 1.0;  // the virtual audio device's clock against the frame clock
};

// The touch file's actions and reader are the game's (play/TouchFile.h): the game plays the same
// files with --touches and --replay.
using play::ParseTouches;
using play::TouchAction;

// Returns the exit status: 0 when the chart ran, 2 when the chart, the touches or the options
// were refused (one line on `err`).
int Run(const Options& options, std::ostream& out, std::ostream& err);

// Parses the command line (argv[0] is the program) and runs.
int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace chartrun
