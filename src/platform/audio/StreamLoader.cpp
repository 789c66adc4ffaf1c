// The loader thread of streamed voices.
#include "platform/audio/StreamLoader.h"

#include <chrono>

namespace engine {

namespace {
// Decoding in chunks keeps one long stream from starving the others of a turn.
constexpr uint32_t kChunkFrames = 4096;
// The mixer cannot wake us without a lock, so the loader checks the rings this often; a ring
// holds far more than this many milliseconds of sound.
constexpr auto kPollInterval = std::chrono::milliseconds(4);
}  // namespace

StreamLoader::StreamLoader(bool threaded) {
#if defined(__EMSCRIPTEN__)
    // The page has one thread: the rings are filled right before each mixed block instead.
    threaded = false;
#endif
    if (threaded) {
        thread_ = std::thread([this] { Run(); });
    }
}

StreamLoader::~StreamLoader() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
}

void StreamLoader::Add(std::shared_ptr<AudioStream> stream) {
    if (!thread_.joinable()) {
        streams_.push_back(std::move(stream));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(stream));
    }
    wake_.notify_one();
}

void StreamLoader::PumpAll() {
    while (PumpOnce(streams_, UINT32_MAX)) {
    }
}

bool StreamLoader::PumpOnce(std::vector<std::shared_ptr<AudioStream>>& streams, uint32_t chunk) {
    bool worked = false;
    for (size_t i = 0; i < streams.size();) {
        AudioStream& s = *streams[i];
        bool keep = true;
        if (s.cancelled() || s.done()) {
            keep = false;
        } else if (s.wantsData()) {
            keep = s.Pump(chunk);
            worked = true;
        }
        if (keep) {
            ++i;
        } else {
            streams[i] = std::move(streams.back());
            streams.pop_back();
        }
    }
    return worked;
}

void StreamLoader::Run() {
    std::vector<std::shared_ptr<AudioStream>> local;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (local.empty() && incoming_.empty()) {
                wake_.wait_for(lock, kPollInterval * 25,
                               [this] { return quit_ || !incoming_.empty(); });
            }
            if (quit_) {
                return;
            }
            for (auto& s : incoming_) {
                local.push_back(std::move(s));
            }
            incoming_.clear();
        }
        if (!PumpOnce(local, kChunkFrames)) {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, kPollInterval, [this] { return quit_ || !incoming_.empty(); });
            if (quit_) {
                return;
            }
        }
    }
}

}  // namespace engine
