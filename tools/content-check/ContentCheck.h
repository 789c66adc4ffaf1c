// The content check: every file of a pack through the game's own loaders (charts, clips,
// sprites, atlases, controllers, prefabs, scenes, fonts), then the catalogue's songs and
// characters against the layout the screens load them by. Each problem is one line naming the
// file and the entry.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace contentcheck {

struct Report {
    int files = 0;
    std::vector<std::string> problems;  // "<file>: <entry>: <what>"
};

struct Options {
    // Play every stem through the game's decoder to its end, not only load it. The slowest part
    // of a check.
    bool playStems = true;
    // Check only these files (paths inside the pack), not the pack as a whole.
    std::vector<std::string> only;
};

// Checks the pack in `dir`. Loaders are registered on first use; the resource root is restored.
Report Check(const std::filesystem::path& dir, const Options& options = {});

// The command line: content-check [DIR]. 0 when the pack is whole, 1 when it has problems (one
// line each on `out`), 2 for a bad command line (one line on `err`).
int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace contentcheck
