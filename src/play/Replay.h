// A replay: the lane presses of one attempt at a song, by the song-clock time the judge saw each
// at, with what it takes to play them again the same way (the song, the difficulty, the timing
// choices, the rate). Saved in the data folder's replays/ as a touch file that chart-run and the
// game's --touches read as they are, the rest in comment lines at its head; the newest kKept
// are kept. A replay chosen before the play scene loads (the command line's --replay) is played
// back by the next song start, which stores nothing, reports nothing and shows no interstitial.
#pragma once

#include "play/TimingOptions.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
}

namespace play {

struct ReplayPress {
    double ms = 0;  // the song clock (before the input offset) the judge saw the press at
    int lane = 0;
    bool down = true;
};

struct Replay {
    // The folder under the data folder, the files' extension, and how many are kept.
    static constexpr const char* kFolder = "replays";
    static constexpr const char* kExtension = ".touches";
    static constexpr size_t kKept = 50;
    // The largest replay written or read; an attempt with more presses keeps its first ones
    // (about 40 000 presses, several times what the longest song asks for).
    static constexpr size_t kMaxBytes = 1024 * 1024;
    static constexpr size_t kMaxPresses = 40000;

    std::string song;
    int diff = 1;
    float rate = 1;  // a practice run's rate, else 1
    TimingOptions timing;
    double fps = 0;        // the attempt's mean frame rate (0: not known)
    std::string chartPath;  // the chart's file, for the chart-run line (Save fills it in)
    std::string recorded;  // UTC, "2026-12-24T09:13:28.123Z"
    bool cut = false;      // presses beyond kMaxPresses were left out
    std::vector<ReplayPress> presses;

    // The touch file: the header in comments, then one "TIME LANE down|up" a line, each TIME
    // written so it reads back as exactly the clock the judge saw.
    std::string Format() const;
    // Reads the header of a replay file (the song, difficulty, timing and rate); the presses
    // are read as any touch file's. False, with a line naming `name` and the problem, for a file
    // with no song or a value out of its range.
    static bool ReadHeader(std::string_view text, std::string_view name, Replay& out,
                           std::string& error);
    // "<song>-<diff>-<UTC time>.touches", the song's folder name kept to letters, digits, '-'
    // and '_' so no name can leave the folder.
    std::string FileName() const;

    // Queues the replay's file into <data folder>/replays/ on the data-file writer thread (its
    // text made there too) and removes the oldest beyond kKept there. Returns the file's path.
    static std::filesystem::path Save(const Replay& replay);

    // The replay the next song start on this engine plays back instead of a player (the
    // command line's); kept in the session's play part.
    static void Choose(engine::Engine& engine, Replay replay);
    static std::optional<Replay> TakeChosen(engine::Engine& engine);
    static void ClearChosen(engine::Engine& engine);
};

// The UTC time now as "2026-12-24T09:13:28.123Z".
std::string UtcNow();

}  // namespace play
