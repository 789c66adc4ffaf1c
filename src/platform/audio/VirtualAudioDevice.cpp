// The headless output device.
#include "platform/audio/VirtualAudioDevice.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Mixes sound synchronously on the caller's thread. Advance turns seconds into whole frames, and
// AdvanceFrames pulls them through the render callback in pieces of at most bufferFrames_. Both do
// nothing until Open has run and the device is unpaused, as Open leaves it paused.
bool VirtualAudioDevice::Open(const AudioSettings& wanted, RenderFunction render) {
    render_ = std::move(render);
    sampleRate_ = wanted.sampleRate > 0 ? wanted.sampleRate : 48000;
    bufferFrames_ = std::clamp(wanted.bufferFrames, 16, 8192);
    buffer_.assign(size_t(bufferFrames_) * 2, 0.0f);
    SetClockRate(wanted.clockRate);
    open_ = true;
    paused_ = true;
    return true;
}

void VirtualAudioDevice::Close() {
    open_ = false;
    render_ = nullptr;
}

void VirtualAudioDevice::Advance(double seconds) {
    if (!open_ || paused_ || !(seconds > 0.0)) {
        return;
    }
    pendingFrames_ += seconds * clockRate_ * double(sampleRate_);
    // A hair of tolerance so that 1/60 s at 48 kHz counts as 800 frames, not 799.99999.
    double whole = std::floor(pendingFrames_ + 1e-6);
    // The tolerance can round up past the real sum, so the remainder is held at zero or above;
    // 800.5 pending frames render 800 and keep 0.5.
    pendingFrames_ = std::max(0.0, pendingFrames_ - whole);
    AdvanceFrames(int64_t(whole));
}

void VirtualAudioDevice::AdvanceFrames(int64_t frames) {
    if (!open_ || paused_) {
        return;
    }
    while (frames > 0) {
        int n = int(std::min<int64_t>(frames, bufferFrames_));
        render_(buffer_.data(), n);
        if (capture_.size() < captureLimit_) {
            // The limit counts samples, two per frame, so a capture of 100 frames stops at exactly
            // 200 floats.
            size_t take = std::min(captureLimit_ - capture_.size(), size_t(n) * 2);
            capture_.insert(capture_.end(), buffer_.begin(), buffer_.begin() + long(take));
        }
        rendered_ += n;
        frames -= n;
    }
}

void VirtualAudioDevice::StartCapture(int64_t maxFrames) {
    capture_.clear();
    captureLimit_ = size_t(std::max<int64_t>(maxFrames, 0)) * 2;
    capture_.reserve(captureLimit_);
}

}  // namespace engine
