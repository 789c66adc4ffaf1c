// Prints the audio figures: the mixer's CPU share for two streamed stems plus eight one-shots,
// the CPU share of decoding the two stems, the time from Play on a 3-minute OGG to its first
// mixed sample, and the heap in use while songs of different lengths play.
#include "platform/audio.h"
#include "platform/audio/AudioEncode.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/Mixer.h"
#include "platform/log.h"

#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

// The songs, the mixer and the measured device all run at this rate, so one block of 256 frames
// stands for 256 / 48000 s, about 5.33 ms of audio.
constexpr int kRate = 48000;
constexpr int kBlock = 256;

// Something with the texture of a stem: chords of a few partials, moving every half second, with
// a little noise, so the encoder and decoder do work like they do on music.
std::vector<float> SynthesiseStem(double seconds, int rate, uint32_t seed) {
    // The result is interleaved stereo, two floats a frame: 0.25 s at 48000 gives 12,000 frames
    // and 24,000 floats.
    const size_t frames = size_t(seconds * rate);
    std::vector<float> out(frames * 2);
    const double notes[] = {220.0, 246.94, 261.63, 293.66, 329.63, 349.23, 392.0};
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const size_t step = size_t(t * 2);
        double v = 0;
        for (int k = 0; k < 3; ++k) {
            const double hz = notes[(step * 3 + size_t(k) * 2 + seed) % 7] * (k == 2 ? 2 : 1);
            v += 0.15 * std::sin(2 * std::numbers::pi * hz * t);
        }
        // The unsigned arithmetic wraps at 32 bits, and the same starting seed repeats the same
        // samples.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits scaled to [0, 1) and centred give noise within ±0.015. With three
        // partials of 0.15 the sum stays below 0.47, clear of full scale.
        const double noise = 0.03 * (double(seed >> 8) / double(1 << 24) - 0.5);
        out[2 * i] = float(v + noise);
        // The right channel is quieter and takes the noise with its sign flipped, so the encoder
        // gets two channels that differ.
        out[2 * i + 1] = float(v * 0.9 - noise);
    }
    return out;
}

// The name alone decides whether a song is made: an existing file is reused whatever length or
// seed is passed. Changing either needs a new name or the old file deleted.
std::filesystem::path WriteOgg(const std::string& name, double seconds, uint32_t seed) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench-audio";
    std::filesystem::create_directories(dir);
    std::filesystem::path path = dir / name;
    if (!std::filesystem::exists(path)) {
        std::vector<uint8_t> bytes;
        {
            // The samples live only in this block. 180 s of stereo is 17.28 million floats, about
            // 69 MB, freed before the file is written.
            std::vector<float> samples = SynthesiseStem(seconds, kRate, seed);
            bytes = EncodeOggVorbis(samples, 2, kRate);
        }
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return path;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

size_t HeapInUse() {
    // glibc counts blocks it serves by mmap apart from those in its arenas, so both are added, or
    // large buffers would be missed.
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Mixing alone: the stems' rings are topped up outside the timed part.
void MixFigure(const std::shared_ptr<AudioClip>& inst, const std::shared_ptr<AudioClip>& voices,
               const std::shared_ptr<AudioClip>& hit, double seconds) {
    Mixer mixer(kRate, 64, 64);
    auto stemA = std::make_shared<AudioStream>(inst, 0);
    auto stemB = std::make_shared<AudioStream>(voices, 0);
    // Queues a start for one voice. A null stream means a one-shot read from the clip's resident
    // samples. The command holds bare pointers, so the streams and clips must outlive the
    // rendering.
    auto start = [&](uint16_t voice, uint32_t generation, const std::shared_ptr<AudioClip>& clip,
                     AudioStream* stream, int bus) {
        MixerCommand c;
        c.type = MixerCommand::Type::Start;
        c.voice = voice;
        c.generation = generation;
        c.bus = int16_t(bus);
        c.gain = 0.8f;
        c.length = clip->samples();
        c.channels = clip->mixChannels();
        c.frequency = clip->frequency();
        c.stream = stream;
        if (!stream) {
            c.data = clip->residentSamples().data();
            c.dataFrames = int64_t(clip->residentSamples().size()) / clip->mixChannels();
        }
        mixer.Push(c);
    };
    start(0, 1, inst, stemA.get(), 0);
    start(1, 1, voices, stemB.get(), 1);
    // Incremented before use, so a voice's first start carries generation 1 and each restart a new
    // number.
    uint32_t generation[8] = {};
    std::vector<float> out(kBlock * 2);
    // 60 s gives 11,250 blocks; a partial block at the end would be dropped.
    const int blocks = int(seconds * kRate / kBlock);
    Clock::duration mixing{};
    for (int b = 0; b < blocks; ++b) {
        stemA->Pump(UINT32_MAX);
        stemB->Pump(UINT32_MAX);
        for (int k = 0; k < 8; ++k) {
            // Eight one-shots always sounding, restarted as each ends, all on the effects bus.
            if (mixer.Status(2 + k).state == Mixer::VoiceState::Stopped) {
                start(uint16_t(2 + k), ++generation[k], hit, nullptr, 2);
            }
        }
        // Only Render is inside the clock; decoding, status checks and queuing restarts stay out
        // of the figure.
        auto t0 = Clock::now();
        mixer.Render(out.data(), kBlock);
        mixing += Clock::now() - t0;
    }
    // Taken from the blocks really rendered, not from the seconds asked for. At 5,333 us of audio
    // a block, the 0.5 % target is about 26.7 us of mixing.
    const double audio = double(blocks) * kBlock / kRate;
    fmt::print(
        "mix 2 streamed stems + 8 one-shots: {:.3f} % of one core "
        "({:.2f} us per {}-frame block; target under 0.5 %)\n",
        100.0 * Seconds(mixing) / audio, 1e6 * Seconds(mixing) / blocks, kBlock);
}

void DecodeFigure(const std::shared_ptr<AudioClip>& inst,
                  const std::shared_ptr<AudioClip>& voices) {
    auto t0 = Clock::now();
    double audio = 0;
    for (const auto& clip : {inst, voices}) {
        AudioStream stream(clip, 0);
        while (stream.Pump(AudioStream::kDefaultCapacity)) {
            // Hands back everything written without reading it, so the next Pump can go on
            // decoding and no mixing is timed.
            stream.Release(stream.written());
        }
        // The stems play together, so the time spent on both is set against one song's length: 5.4
        // s of work for 180 s of audio would be 3 %.
        audio = std::max(audio, clip->length());
    }
    double spent = Seconds(Clock::now() - t0);
    fmt::print("mix decode of 2 streamed stems: {:.3f} % of one core (target under 3 %)\n",
               100.0 * spent / audio);
}

// A device that renders a block as soon as the previous one is done, on its own thread, so the
// latency measured is the audio system's own and not the hardware buffer's.
class FreeRunningDevice final : public AudioDevice {
  public:
    bool Open(const AudioSettings& wanted, RenderFunction render) override {
        // The callback and frame count are plain members the thread reads, so they must be set
        // before it starts.
        render_ = std::move(render);
        frames_ = wanted.bufferFrames;
        thread_ = std::thread([this] {
            std::vector<float> out(size_t(frames_) * 2);
            while (!quit_.load()) {
                if (!paused_.load()) {
                    render_(out.data(), frames_);
                }
                // Limits the loop to one block per 100 us or slower, still far quicker than the
                // 5.33 ms a block lasts, and keeps a paused device from spinning.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        return true;
    }
    void Close() override {
        // The flag must be set before the join or the loop would not end. The joinable check lets
        // Close run twice or without Open. The flag is not cleared, so a device serves one Open.
        quit_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Destroying a thread that is still joinable ends the program, and the loop uses this object's
    // members.
    ~FreeRunningDevice() override { Close(); }
    void SetPaused(bool paused) override { paused_ = paused; }
    int sampleRate() const override { return kRate; }
    int bufferFrames() const override { return frames_; }
    bool isVirtual() const override { return false; }

  private:
    RenderFunction render_;
    int frames_ = kBlock;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    // Starts paused: nothing is rendered until SetPaused(false).
    std::atomic<bool> paused_{true};
};

void LatencyFigure(const std::filesystem::path& song) {
    std::vector<double> samples;
    for (int run = 0; run < 15; ++run) {
        // A fresh clip each time: loading it is the resource loader's work, done before Play.
        std::shared_ptr<AudioClip> clip = AudioClip::Load(song);
        AudioSystem system(std::make_unique<FreeRunningDevice>(), AudioSettings{});
        AudioPlayback source;
        source.SetClip(clip);
        auto t0 = Clock::now();
        source.Play();
        // The playback position leaves zero once audio has been mixed. After one second the wait
        // gives up, and the run counts as about 1000 ms.
        while (source.time() <= 0.0 && Seconds(Clock::now() - t0) < 1.0) {
            std::this_thread::yield();
        }
        samples.push_back(Seconds(Clock::now() - t0) * 1e3);
    }
    std::sort(samples.begin(), samples.end());
    // With 15 sorted runs the median is element 7.
    fmt::print(
        "Play on a {:.0f}-minute OGG to its first mixed sample: median {:.2f} ms, worst "
        "{:.2f} ms (target under 5 ms; a real device adds up to one buffer, {:.1f} ms)\n",
        AudioClip::Load(song)->length() / 60.0, samples[samples.size() / 2], samples.back(),
        1e3 * kBlock / kRate);
}

void MemoryFigure(const std::filesystem::path& shortSong, const std::filesystem::path& longSong) {
    for (const auto& path : {shortSong, longSong}) {
        malloc_trim(0);
        // Taken before the system and clip exist, so the growth includes both as well as the
        // playback buffers.
        const size_t before = HeapInUse();
        // Starting at the baseline keeps the unsigned subtraction below from wrapping.
        size_t peak = before;
        {
            auto system = AudioSystem::CreateVirtual();
            AudioPlayback source;
            source.SetClip(AudioClip::Load(path));
            source.Play();
            const double length = source.clipLength();
            // Steps at 60 updates a second to half a second past the end, reading the heap after
            // each step; a spike freed within a step goes unseen.
            for (double t = 0; t < length + 0.5; t += 1.0 / 60.0) {
                system->Advance(1.0 / 60.0);
                peak = std::max(peak, HeapInUse());
            }
        }
        fmt::print("memory while a {:.0f} s song plays: peak heap growth {:.0f} KB\n",
                   AudioClip::Load(path)->length(), double(peak - before) / 1024.0);
    }
}

}  // namespace

int main() {
    Log::SetConsole(false);
    fmt::print("synthesising the songs...\n");
    // Shows the message before the slow synthesis even when the output is a pipe.
    std::fflush(stdout);
    const auto inst = WriteOgg("inst-180s.ogg", 180.0, 1);
    const auto voices = WriteOgg("voices-180s.ogg", 180.0, 5);
    const auto shortSong = WriteOgg("inst-30s.ogg", 30.0, 3);
    std::vector<float> hitSamples = SynthesiseStem(0.25, kRate, 9);
    auto hit = AudioClip::FromSamples(std::move(hitSamples), 2, kRate, "hit");

    // Each figure loads its own clips. Mixing covers 60 s of the 180 s stems, so neither runs out.
    MixFigure(AudioClip::Load(inst), AudioClip::Load(voices), hit, 60.0);
    DecodeFigure(AudioClip::Load(inst), AudioClip::Load(voices));
    LatencyFigure(inst);
    // Growth that stays alike for 30 s and 180 s means the heap does not follow song length.
    MemoryFigure(shortSong, inst);
    return 0;
}
