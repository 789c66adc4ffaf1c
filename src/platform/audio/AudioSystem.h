// The audio system: owns the output device, the mixer and the stream loader, hands out voices
// and analysis buses to audio sources, and is driven by the frame loop (Advance once per frame,
// OnApplicationPause when the app goes to the background and back).
#pragma once

#include "platform/audio/AudioDevice.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class AudioClip;
class Engine;
class AudioStream;
class Mixer;
class StreamLoader;
class VirtualAudioDevice;

class AudioSystem {
  public:
    struct Voice {
        int index = -1;
        uint32_t generation = 0;
        explicit operator bool() const { return index >= 0; }
    };
    struct VoiceInfo {
        enum class State { Gone, Starting, Playing, Paused };
        State state = State::Gone;
        double position = 0.0;  // clip frames; for Starting, where the voice will start
    };

    // Mixes only inside Advance: for tests, tools and the headless backend.
    static std::unique_ptr<AudioSystem> CreateVirtual(const AudioSettings& settings = {});
    // The SDL output device; falls back to the virtual device (with a warning) when no device
    // can be opened, so the song clock still runs on a machine without sound.
    static std::unique_ptr<AudioSystem> CreateForDevice(const AudioSettings& settings = {});

    AudioSystem(std::unique_ptr<AudioDevice> device, const AudioSettings& settings);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // The most recently created audio system that still exists, or null. Audio sources use it.
    static AudioSystem* current();
    // Different for every audio system made in the process, so a source can tell that the system
    // its voices lived in has been replaced.
    uint64_t serial() const { return serial_; }

    int outputSampleRate() const;
    // The output device's reported latency, if its platform reports one.
    std::optional<LatencyReport> reportedLatency() const {
        return device_ ? device_->reportedLatency() : std::nullopt;
    }
    int bufferFrames() const;
    bool isVirtual() const;
    // The virtual device, for tests that read the mixed output; null for a real device.
    VirtualAudioDevice* virtualDevice();

    // Once per frame: the virtual device mixes exactly `seconds`; both kinds drop the clips and
    // streams of voices that have finished.
    void Advance(double seconds);
    void OnApplicationPause(bool paused);
    // Lets the engine drive Advance and the app pause (or a held game) from the start of every
    // frame, with the frame's real time (clamped like the engine clamps a hitch). Detach, or
    // destroy this system, before the engine goes.
    void AttachTo(Engine& engine);
    void Detach();
    bool applicationPaused() const { return appPaused_; }

    // Voices (main thread only).
    Voice Start(const std::shared_ptr<const AudioClip>& clip, int64_t startFrame, float gain,
                float pitch, int bus, bool paused);
    void Stop(Voice voice);
    void SetPaused(Voice voice, bool paused);
    void SetGain(Voice voice, float gain);
    void SetPitch(Voice voice, float pitch);
    void SetTempo(Voice voice, float tempo);
    VoiceInfo Query(Voice voice) const;

    // Analysis buses: each source that is analysed takes one; -1 when none is left.
    int AcquireBus();
    void ReleaseBus(int bus);
    // The most recent `out.size()` output frames of one channel of a bus, oldest first.
    void ReadBus(int bus, int channel, std::span<float> out) const;
    static int BusHistoryFrames();

    Mixer& mixer() { return *mixer_; }
    // Blocks in which a streamed voice waited for the loader; a real device should see none.
    uint64_t underruns() const;

  private:
    struct Slot {
        uint32_t generation = 0;
        bool busy = false;
        int64_t startFrame = 0;
        std::shared_ptr<const AudioClip> clip;
        std::shared_ptr<AudioStream> stream;
    };

    void Send(const struct MixerCommand& command);
    bool Reclaim(int index);
    void Render(float* out, int frames);

    uint64_t serial_ = 0;
    AudioSettings settings_;
    std::unique_ptr<AudioDevice> device_;
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<StreamLoader> loader_;
    std::vector<Slot> slots_;
    std::vector<uint8_t> busTaken_;
    int nextSlot_ = 0;
    bool appPaused_ = false;
    bool warnedFull_ = false;
    bool warnedQueue_ = false;
    Engine* engine_ = nullptr;
    uint64_t hook_ = 0;
    double lastRealtime_ = 0.0;
};

}  // namespace engine
