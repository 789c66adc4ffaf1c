// Many songs back to back in one headless run, as a long session of a player: each song picked
// from the song menu through the pointer path (MenuFlow), won by autoplay, lost with no presses
// at all (an empty touch file), or lost and retried from the loss panel; after every ten songs
// it prints what the process holds (resident memory, the engine's live objects, open file
// descriptors, routines), so a leak shows as growth, and at the end what became of every
// attempt's level record.
#pragma once

#include "telemetry/NetManager.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace automation {

class MenuFlow;

// What the process holds, read from /proc.
struct ProcessFigures {
    int64_t residentKiB = 0;
    int openFiles = 0;
    int openSockets = 0;  // of openFiles, besides standard input, output and error
};
ProcessFigures ReadProcessFigures();

class Soak {
  public:
    // Figures every this many songs, taken on the menu between two songs.
    static constexpr int kReportEvery = 10;

    // `songs` attempts played to their result; lines go to `out`.
    Soak(engine::Engine& engine, int64_t songs, std::ostream& out);
    ~Soak();
    Soak(const Soak&) = delete;
    Soak& operator=(const Soak&) = delete;

    // Called after every frame: starts the next song once the last one is back on the menu,
    // prints the figures when they are due.
    void AfterFrame();
    // Called by the run when a song starts, and when its result panel shows.
    void SongStarted();
    void ResultShown(bool won);

    bool done() const { return done_; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    int64_t songs() const { return songs_; }

  private:
    enum class Plan { Win, Loss, LossThenRetry };
    enum class Presser { Autoplay, NoPresses };

    void StartNext();
    void UsePresser(Presser presser);
    void Report();
    void Finish();

    engine::Engine& engine_;
    int64_t target_;
    std::ostream& out_;
    std::vector<std::pair<std::string, int>> entries_;  // song folder and difficulty
    std::unique_ptr<MenuFlow> flow_;
    engine::GameObject* presser_ = nullptr;
    int64_t picks_ = 0;
    int64_t songs_ = 0;
    int64_t wins_ = 0;
    int64_t losses_ = 0;
    int64_t retries_ = 0;
    int64_t reported_ = 0;  // songs at the last report
    int64_t pickFrame_ = 0;
    int dwell_ = 0;
    // The telemetry's level-record counts when the soak began: it accounts for its own.
    telemetry::NetManager::SendCounts levelAtStart_;
    bool done_ = false;
    std::string error_;
};

}  // namespace automation
