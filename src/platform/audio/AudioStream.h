// One playing voice's stream of a streamed clip: a decoder filling a single-producer,
// single-consumer ring of frames that the mixer reads without locks.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDecoder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class AudioStream {
  public:
    // Ring size in frames; a power of two. About a third of a second at 48 kHz: enough to ride
    // out a loader thread that is late by a few buffers.
    static constexpr uint32_t kDefaultCapacity = 16384;

    AudioStream(std::shared_ptr<const AudioClip> clip, int64_t startFrame,
                uint32_t capacity = kDefaultCapacity);

    // Producer side (loader thread, or the main thread for the virtual device). Decodes at most
    // `maxFrames` into free ring space. Returns false once the stream needs no more pumping.
    bool Pump(uint32_t maxFrames);
    // Whether the ring has room; lets the loader sleep when every stream is full.
    bool wantsData() const;
    bool done() const { return written_.load(std::memory_order_relaxed) >= total_; }
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

    // Consumer side (mixer). Frame f of the stream is clip frame startFrame() + f.
    int64_t startFrame() const { return startFrame_; }
    int channels() const { return channels_; }
    uint32_t mask() const { return capacity_ - 1; }
    const float* ring() const { return ring_.data(); }
    // Frames written so far (relative to startFrame); reading up to it is safe.
    uint64_t written() const { return written_.load(std::memory_order_acquire); }
    // Frames the mixer no longer needs; the producer may overwrite them.
    void Release(uint64_t consumed) { consumed_.store(consumed, std::memory_order_release); }

  private:
    std::shared_ptr<const AudioClip> clip_;
    std::unique_ptr<AudioDecoder> decoder_;
    std::vector<float> ring_;
    int64_t startFrame_ = 0;
    uint64_t total_ = 0;  // frames from startFrame to the clip's end
    uint32_t capacity_ = 0;
    int channels_ = 1;
    bool opened_ = false;
    bool silent_ = false;  // decoding failed: the rest is silence
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> consumed_{0};
    std::atomic<bool> cancelled_{false};
};

}  // namespace engine
