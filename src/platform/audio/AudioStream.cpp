// The decoder side of a voice's stream ring.
#include "platform/audio/AudioStream.h"

#include <algorithm>
#include <cstring>

namespace engine {

// Decodes a clip from a chosen frame into a ring that one thread fills and the mixer drains. The
// frame counters written_ and consumed_ only grow; their difference is the fill level and the mask
// turns a counter into a ring position. Pump writes samples and then publishes them through
// written_, while Release hands space back through consumed_.
AudioStream::AudioStream(std::shared_ptr<const AudioClip> clip, int64_t startFrame,
                         uint32_t capacity)
    : clip_(std::move(clip)), startFrame_(startFrame), capacity_(capacity) {
    channels_ = clip_->mixChannels();
    int64_t total = clip_->samples() - startFrame_;
    // Starting past the end gives an empty stream; a negative count would turn huge as unsigned.
    total_ = total > 0 ? uint64_t(total) : 0;
    ring_.assign(size_t(capacity_) * size_t(channels_), 0.0f);
}

bool AudioStream::wantsData() const {
    uint64_t w = written_.load(std::memory_order_relaxed);
    return !cancelled() && w < total_ && w - consumed_.load(std::memory_order_acquire) < capacity_;
}

bool AudioStream::Pump(uint32_t maxFrames) {
    if (cancelled()) {
        return false;
    }
    if (!opened_) {
        opened_ = true;
        // A short first fill lets a new voice start a block or two sooner; the next pumps top
        // the ring up.
        maxFrames = std::min<uint32_t>(maxFrames, 2048);
        // Opened here rather than in the constructor, so the pumping thread bears the cost.
        decoder_ = clip_->OpenDecoder();
        if (!decoder_) {
            silent_ = true;
        } else if (startFrame_ > 0 && !decoder_->Seek(startFrame_)) {
            clip_->ReportBadData("cannot seek in the data");
            silent_ = true;
        }
    }
    uint64_t w = written_.load(std::memory_order_relaxed);
    // The acquire pairs with Release: the mixer is done with those frames before they are
    // overwritten.
    uint64_t free = capacity_ - (w - consumed_.load(std::memory_order_acquire));
    uint64_t todo = std::min<uint64_t>({free, total_ - w, maxFrames});
    while (todo > 0) {
        uint32_t at = uint32_t(w) & mask();
        // Stops at the ring's end. With a capacity of 16384, 1000 frames at 16000 go in as 384,
        // then 616 from position 0.
        uint32_t run = uint32_t(std::min<uint64_t>(todo, capacity_ - at));
        float* dst = ring_.data() + size_t(at) * size_t(channels_);
        size_t got = 0;
        if (!silent_) {
            got = decoder_->Read(dst, run);
            if (got < run) {
                clip_->ReportBadData(decoder_->failed() ? "the data is damaged"
                                                        : "the data ends early");
                silent_ = true;
                decoder_.reset();
            }
        }
        if (got < run) {
            // Clears old samples from the ring; the voice still runs its full length.
            std::memset(dst + got * size_t(channels_), 0,
                        (run - got) * size_t(channels_) * sizeof(float));
        }
        w += run;
        todo -= run;
        written_.store(w, std::memory_order_release);
    }
    if (w >= total_) {
        // Everything is in the ring; the file can close while the voice plays out.
        decoder_.reset();
        return false;
    }
    return true;
}

}  // namespace engine
