// The output device interface the audio system mixes into, and the settings it is opened with.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace engine {

struct AudioSettings {
    int sampleRate = 48000;
    // Frames per device buffer: the latency from a command to the speaker is about one or two of
    // these.
    int bufferFrames = 256;
    int voices = 64;
    // Sources that can be analysed (output samples, spectrum) at the same time.
    int buses = 64;
    // The virtual device only: how fast its clock runs against the frame clock (1.001 renders
    // 0.1 % more audio than the frames' time, as a fast crystal would). Real devices keep their
    // own.
    double clockRate = 1.0;
};

// The output latency a device's platform reports (from the mixer's output to the speaker), and
// who reports it, for the player ("the browser").
struct LatencyReport {
    double ms = 0;
    std::string_view reporter;
};

class AudioDevice {
  public:
    // Fills `frames` interleaved stereo float frames. Called on the device's audio thread, or on
    // the caller's thread for a virtual device.
    using RenderFunction = std::function<void(float* out, int frames)>;

    virtual ~AudioDevice() = default;

    // Opens the device paused. The obtained rate and buffer size may differ from the wanted ones.
    virtual bool Open(const AudioSettings& wanted, RenderFunction render) = 0;
    virtual void Close() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual int sampleRate() const = 0;
    virtual int bufferFrames() const = 0;
    // True when the device renders only inside Advance, on the caller's thread.
    virtual bool isVirtual() const = 0;
    // Renders exactly the frames that `seconds` of frame time cover; only a virtual device
    // does anything here.
    virtual void Advance(double seconds) { (void)seconds; }
    // What the platform says its output latency is; none where it says nothing (the desktop's
    // devices, the virtual device).
    virtual std::optional<LatencyReport> reportedLatency() const { return std::nullopt; }
};

}  // namespace engine
