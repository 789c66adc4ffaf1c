// The one reader of touch files (scripted lane presses, one action a line), for the game's
// --touches and for the chart runner alike: one size limit and one refusal line for both.
#pragma once

#include "platform/files.h"

#include <filesystem>

namespace play {

// A touch a line: hundreds of thousands of touches, far beyond any song.
inline constexpr size_t kMaxTouchFileBytes = 16 * engine::kMiB;

// The whole touch file when it is a regular file within the limit; otherwise the error line
// names the file and the problem (a folder, a pipe, a device, over the limit, the system's
// reason). Never blocks on a pipe.
engine::FileText ReadTouchFile(const std::filesystem::path& file);

}  // namespace play
