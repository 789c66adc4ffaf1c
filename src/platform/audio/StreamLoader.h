// Keeps the rings of streamed voices full: on its own thread for a real device, or on the
// caller's thread, right before each mixed block, for the virtual device (so every run decodes
// the same frames at the same moments).
#pragma once

#include "platform/audio/AudioStream.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class StreamLoader {
  public:
    explicit StreamLoader(bool threaded);
    ~StreamLoader();
    StreamLoader(const StreamLoader&) = delete;
    StreamLoader& operator=(const StreamLoader&) = delete;

    // Main thread. No decoding happens here: opening and reading files is the loader's job, so
    // starting a song never stalls a frame.
    void Add(std::shared_ptr<AudioStream> stream);
    // Synchronous mode: fills every ring completely.
    void PumpAll();
    bool threaded() const { return thread_.joinable(); }

  private:
    void Run();
    // Pumps each stream once; drops the finished. Returns whether any work was done.
    bool PumpOnce(std::vector<std::shared_ptr<AudioStream>>& streams, uint32_t chunk);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<AudioStream>> incoming_;
    std::vector<std::shared_ptr<AudioStream>> streams_;  // owned by whichever thread pumps
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace engine
