// The headless output device: it mixes only when the frame loop advances it, exactly by the
// frame time, so a whole song runs faster than real time and every run yields the same samples.
#pragma once

#include "platform/audio/AudioDevice.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

class VirtualAudioDevice final : public AudioDevice {
  public:
    bool Open(const AudioSettings& wanted, RenderFunction render) override;
    void Close() override;
    void SetPaused(bool paused) override { paused_ = paused; }
    int sampleRate() const override { return sampleRate_; }
    int bufferFrames() const override { return bufferFrames_; }
    bool isVirtual() const override { return true; }
    void Advance(double seconds) override;

    // Renders whole frames; what `seconds` leaves over carries into the next call, so sixty
    // advances of 1/60 s render exactly one second.
    void AdvanceFrames(int64_t frames);
    int64_t framesRendered() const { return rendered_; }
    // How fast the device's clock runs against the frame time it is advanced by (1: exactly).
    double clockRate() const { return clockRate_; }
    void SetClockRate(double rate) { clockRate_ = rate > 0 ? rate : 1.0; }
    bool paused() const { return paused_; }
    // What the device reports as its output latency: nothing unless a test sets it (to stand
    // for a platform that reports one).
    std::optional<LatencyReport> reportedLatency() const override { return reported_; }
    void SetReportedLatency(std::optional<LatencyReport> report) { reported_ = report; }

    // Keeps the mixed output (interleaved stereo) from now on, up to `maxFrames` frames.
    void StartCapture(int64_t maxFrames);
    const std::vector<float>& captured() const { return capture_; }

  private:
    RenderFunction render_;
    int sampleRate_ = 48000;
    int bufferFrames_ = 256;
    bool open_ = false;
    bool paused_ = true;
    std::optional<LatencyReport> reported_;
    double pendingFrames_ = 0.0;
    double clockRate_ = 1.0;
    int64_t rendered_ = 0;
    std::vector<float> buffer_;
    std::vector<float> capture_;
    size_t captureLimit_ = 0;
};

}  // namespace engine
