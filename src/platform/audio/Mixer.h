// The mixer: plays voices (resident or streamed clips) with volume and pitch into a stereo float
// buffer inside the audio callback. It takes commands through a lock-free queue, publishes each
// voice's position atomically, and keeps a short history of every bus's output for analysis.
// Nothing in Render allocates, locks or touches a file.
#pragma once

#include "platform/audio/SpscQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class AudioStream;

struct MixerCommand {
    enum class Type : uint8_t { Start, Stop, Pause, Resume, SetGain, SetPitch, SetTempo };
    Type type = Type::Stop;
    bool paused = false;  // Start: begin paused
    int16_t bus = -1;     // Start: the bus whose history hears the voice, -1 for none
    uint16_t voice = 0;
    uint32_t generation = 0;
    float gain = 1.0f;   // Start, SetGain
    float pitch = 1.0f;  // Start, SetPitch
    float tempo = 1.0f;  // SetTempo: speed with the pitch kept
    // Start: the sound. Either resident samples or a stream, never both.
    const float* data = nullptr;
    int64_t dataFrames = 0;
    AudioStream* stream = nullptr;
    int64_t length = 0;  // clip frames
    int64_t startFrame = 0;
    int32_t channels = 1;
    int32_t frequency = 48000;
};

class Mixer {
  public:
    enum class VoiceState : uint8_t { Stopped = 0, Playing = 1, Paused = 2 };
    // How a voice's block ended: mixed whole, at the clip's end, or short of streamed data.
    enum class Outcome { Done, Ended, Starved };
    struct VoiceStatus {
        uint32_t generation = 0;
        VoiceState state = VoiceState::Stopped;
        double position = 0.0;  // clip frames consumed
    };

    // Output frames of history kept per bus; spectra of up to half of it can be taken.
    static constexpr int kTapFrames = 2048;
    // Longest block mixed in one pass; a device that asks for more gets several passes.
    static constexpr int kBlockFrames = 512;
    static constexpr float kMaxPitch = 4.0f;
    static constexpr float kMinTempo = 0.25f;
    static constexpr float kMaxTempo = 4.0f;

    Mixer(int sampleRate, int voices, int buses);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int sampleRate() const { return sampleRate_; }
    int voiceCount() const;
    int busCount() const { return buses_; }

    // Main thread. False when the queue is full.
    bool Push(const MixerCommand& command) { return commands_.Push(command); }
    // Audio thread: applies queued commands and mixes `frames` stereo frames into `out`.
    void Render(float* out, int frames);
    // Applies queued commands without mixing; only from the thread that renders.
    void ApplyCommands();

    // Any thread.
    VoiceStatus Status(int voice) const;
    // The last `count` frames of one channel of a bus's output, oldest first.
    void ReadBus(int bus, int channel, float* out, int count) const;
    // Blocks in which a streamed voice had to wait for its loader.
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

  private:
    struct Voice;
    struct Report {
        std::atomic<uint64_t> generationState{0};
        std::atomic<double> position{0.0};
    };
    struct Tap {
        std::unique_ptr<std::atomic<float>[]> samples;  // kTapFrames per channel, 2 channels
        std::atomic<uint64_t> written{0};
        int silentFrames = kTapFrames;  // audio thread only
    };

    void Apply(const MixerCommand& c);
    void MixBlock(float* out, int frames);
    void SetTempo(Voice& v, float tempo);
    Outcome RenderStretched(Voice& v, float* out, int frames);
    static double HeardPosition(const Voice& v);
    void Publish(int index);

    int sampleRate_;
    int buses_;
    SpscQueue<MixerCommand> commands_;
    std::vector<Voice> voices_;
    std::unique_ptr<Report[]> reports_;
    std::unique_ptr<Tap[]> taps_;
    std::vector<float> voiceBuffer_;
    std::vector<float> stretchBuffer_;
    std::vector<float> busBuffer_;
    std::vector<uint8_t> busUsed_;
    std::atomic<uint64_t> underruns_{0};
};

}  // namespace engine
