// Touch files: one lane press, release, pause or resume a line, timed by the song clock or by
// frame. The game plays them (--touches, replays) and the chart runner judges them; both read
// them here, with one size limit and one refusal line.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace play {

// A touch a line: hundreds of thousands of touches, far beyond any song.
inline constexpr size_t kMaxTouchFileBytes = 16 * engine::kMiB;

// The whole touch file when it is a regular file within the limit; otherwise the error line
// names the file and the problem (a folder, a pipe, a device, over the limit, the system's
// reason). Never blocks on a pipe.
engine::FileText ReadTouchFile(const std::filesystem::path& file);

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

}  // namespace play
