// Hands the answers of outside services to the frame-loop thread: services post from any thread,
// the engine drains once per frame after pointer events, so game code never sees another thread.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace services {

class MainThreadQueue {
  public:
    // Any thread. The call runs in the drain `delayFrames` frames after the next one; a call
    // posted while draining runs in a later frame, never in the same pass.
    void Post(std::function<void()> call, int delayFrames = 0);
    // Frame-loop thread only.
    void Drain();
    // Calls still waiting, due or not.
    size_t pending() const;
    // Drops every waiting call (the services that posted them are going away).
    void Clear();

  private:
    struct Entry {
        std::function<void()> call;
        int delayFrames;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<Entry> draining_;
};

}  // namespace services
