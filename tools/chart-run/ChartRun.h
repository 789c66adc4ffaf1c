// The headless chart runner's core: plays a chart on the real chart player, judge and pool with
// virtual audio and scripted touches, and writes one JSON line per callback and a summary.
#pragma once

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

struct TouchAction {
    enum class Kind { Down, Up, Pause, Resume };
    Kind kind = Kind::Down;
    bool byFrame = false;
    int64_t frame = 0;  // when byFrame
    double ms = 0;      // song-clock time otherwise
    int lane = 0;
    int line = 0;
};

// One action a line: "TIME LANE down|up", "TIME pause", "TIME resume"; TIME is a song-clock time
// in ms or "frame:N". Blank lines and lines starting with '#' are skipped. False and a one-line
// error ("<name>:<line>: problem") for anything else.
bool ParseTouches(std::string_view text, std::string_view name, std::vector<TouchAction>& out,
                  std::string& error);

// Returns the exit status: 0 when the chart ran, 2 when the chart, the touches or the options
// were refused (one line on `err`).
int Run(const Options& options, std::ostream& out, std::ostream& err);

// Parses the command line (argv[0] is the program) and runs.
int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace chartrun
