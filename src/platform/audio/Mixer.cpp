// Voice mixing with linear-interpolation resampling, gain ramps and safe clipping.
#include "platform/audio/Mixer.h"

#include "platform/audio/AudioStream.h"

// The browser build has no time-stretcher (none runs in the page); practice at another rate is
// not offered there, and a voice asked for another tempo plays at its own.
#if !defined(__EMSCRIPTEN__)
#define GAME_MIXER_TIME_STRETCH 1
#include <soundtouch/SoundTouch.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

// These types are shared between the audio callback and other threads. An atomic that needed a
// hidden lock could stall the callback, so a platform where that would happen fails to compile
// instead.
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

namespace {
// Volume changes glide over this many frames (1.3 ms at 48 kHz): muting the vocals on a miss must
// not click.
constexpr int kRampFrames = 64;
constexpr uint32_t kQueueCapacity = 4096;
}  // namespace

struct Mixer::Voice {
    uint32_t generation = 0;
    bool active = false;
    bool paused = false;
    int channels = 1;
    int bus = -1;
    const float* data = nullptr;
    int64_t dataFrames = 0;
    AudioStream* stream = nullptr;
    int64_t length = 0;
    double position = 0.0;
    double rate = 1.0;  // clip frames per output frame at pitch 1
    double step = 1.0;
    float gain = 1.0f;
    float targetGain = 1.0f;
    float gainStep = 0.0f;
    int rampLeft = 0;
    // Speed with the pitch kept: the resampled voice goes through the stretcher, made when the
    // tempo first leaves 1 and dropped when it comes back.
    float tempo = 1.0f;
#if GAME_MIXER_TIME_STRETCH
    std::unique_ptr<soundtouch::SoundTouch> stretch;
#else
    static constexpr bool stretch = false;
#endif
    bool inputEnded = false;  // the clip has been fed to the stretcher to its end
};

namespace {

// Reads a clip held whole in memory as interleaved samples, so a voice using it can never starve.
// Frames past the data read as silence, which covers a length greater than dataFrames.
struct ResidentReader {
    const float* data;
    int64_t frames;
    int channels;
    bool Ready(int64_t) const { return true; }
    float At(int64_t frame, int c) const {
        return frame < frames ? data[frame * channels + c] : 0.0f;
    }
};

// Reads a streamed clip from its ring, addressed by absolute clip frame. `written` is fixed when
// the reader is built, so frames that the loader adds later are seen by the next reader.
struct RingReader {
    const float* ring;
    uint32_t mask;
    int channels;
    int64_t start;
    int64_t written;  // absolute end of the frames in the ring
    bool Ready(int64_t frame) const { return frame < written; }
    float At(int64_t frame, int c) const {
        // The mask wraps the offset from the stream's start, which needs a ring of a power-of-two
        // number of frames. With start 48000 and mask 1023, frame 49100 is offset 1100 and lands
        // in slot 76.
        return ring[size_t(uint32_t(frame - start) & mask) * size_t(channels) + size_t(c)];
    }
};

using Outcome = Mixer::Outcome;

// Mixes one voice into `out` (stereo). Returns how the block ended for the voice.
template <int Channels, class Reader>
Outcome RenderVoice(double& position, double step, int64_t length, const Reader& reader,
                    float& gain, float targetGain, float gainStep, int& rampLeft, float* out,
                    int frames, int* rendered = nullptr) {
    // Samples are added to `out`, so callers clear it first; when the loop stops early, the rest
    // of the block stays silent.
    double pos = position;
    Outcome outcome = Outcome::Done;
    int n = 0;
    for (; n < frames; ++n) {
        const int64_t i = int64_t(pos);
        if (i >= length) {
            outcome = Outcome::Ended;
            break;
        }
        // Interpolation needs the following frame too, so a streamed voice waits until both are
        // there. The clip's last frame has no successor and is held instead. On starvation `pos`
        // and the gain ramp stay put, and the next block resumes at the same frame.
        const bool hasNext = i + 1 < length;
        if (!reader.Ready(hasNext ? i + 1 : i)) {
            outcome = Outcome::Starved;
            break;
        }
        const float frac = float(pos - double(i));
        if (rampLeft > 0) {
            gain += gainStep;
            if (--rampLeft == 0) {
                gain = targetGain;
            }
        }
        // Linear interpolation: at position 10.25, with frames 10 and 11 holding 0.4 and 0.8, the
        // result is 0.4 + 0.4 * 0.25 = 0.5 before gain.
        float l0 = reader.At(i, 0);
        float l1 = hasNext ? reader.At(i + 1, 0) : l0;
        float left = (l0 + (l1 - l0) * frac) * gain;
        float right = left;
        if constexpr (Channels == 2) {
            float r0 = reader.At(i, 1);
            float r1 = hasNext ? reader.At(i + 1, 1) : r0;
            right = (r0 + (r1 - r0) * frac) * gain;
        }
        out[2 * n] += left;
        out[2 * n + 1] += right;
        pos += step;
    }
    // Catches a clip that runs out exactly with the block, so it ends now rather than after one
    // more, empty block. With step 1 and length 512, a 512-frame block from 0 leaves `pos` at 512.
    if (int64_t(pos) >= length) {
        outcome = Outcome::Ended;
    }
    position = pos;
    if (rendered) {
        *rendered = n;
    }
    return outcome;
}

}  // namespace

Mixer::Mixer(int sampleRate, int voices, int buses)
    : sampleRate_(sampleRate),
      buses_(buses),
      commands_(kQueueCapacity),
      voices_(size_t(voices)),
      reports_(new Report[size_t(voices)]),
      taps_(new Tap[size_t(buses)]),
      voiceBuffer_(size_t(kBlockFrames) * 2),
      stretchBuffer_(size_t(kBlockFrames) * 2),
      busBuffer_(size_t(buses) * size_t(kBlockFrames) * 2),
      busUsed_(size_t(buses)) {
    // Zeroed so that a ReadBus before anything has been mixed returns silence.
    for (int b = 0; b < buses; ++b) {
        taps_[b].samples.reset(new std::atomic<float>[size_t(kTapFrames) * 2]);
        for (int i = 0; i < kTapFrames * 2; ++i) {
            taps_[b].samples[i].store(0.0f, std::memory_order_relaxed);
        }
    }
}

// Defined here because Voice is an incomplete type in the header, and destroying the vector needs
// its full definition; voiceCount is here for the same reason.
Mixer::~Mixer() = default;

int Mixer::voiceCount() const {
    return int(voices_.size());
}

void Mixer::ApplyCommands() {
    MixerCommand c;
    while (commands_.Pop(c)) {
        Apply(c);
    }
}

// Start takes over the slot whatever it held; every other command must match the generation of a
// voice that is still active, or it is ignored.
void Mixer::Apply(const MixerCommand& c) {
    if (c.voice >= voices_.size()) {
        return;
    }
    Voice& v = voices_[c.voice];
    if (c.type == MixerCommand::Type::Start) {
        // Resets everything, including a stretcher and tempo left by the previous sound, so a
        // restarted voice runs at tempo 1 until a SetTempo arrives.
        v = Voice{};
        v.generation = c.generation;
        v.active = true;
        v.paused = c.paused;
        v.channels = c.channels == 2 ? 2 : 1;
        v.bus = c.bus < buses_ ? c.bus : -1;
        v.data = c.data;
        v.dataFrames = c.dataFrames;
        v.stream = c.stream;
        v.length = c.length;
        v.position = double(c.startFrame);
        // Converts the sample rate as part of the step: a 44100 Hz clip on a 48000 Hz output
        // advances 0.91875 clip frames per output frame, or 1.8375 at pitch 2.
        v.rate = double(c.frequency) / double(sampleRate_);
        v.step = v.rate * double(std::clamp(c.pitch, 0.0f, kMaxPitch));
        // Gain and target start equal with no ramp pending, so the first sample already has the
        // requested volume.
        v.gain = v.targetGain = c.gain;
        Publish(c.voice);
        return;
    }
    // Commands for a voice that has since been restarted belong to its previous sound.
    if (c.generation != v.generation || !v.active) {
        return;
    }
    switch (c.type) {
        case MixerCommand::Type::Stop:
            v.active = false;
            // Dropped before the Stopped state is published below, so once another thread sees
            // that state the mixer no longer holds the sound.
            v.data = nullptr;
            v.stream = nullptr;
            break;
        case MixerCommand::Type::Pause:
            v.paused = true;
            break;
        case MixerCommand::Type::Resume:
            v.paused = false;
            break;
        case MixerCommand::Type::SetGain:
            v.targetGain = c.gain;
            // The ramp starts from the gain reached so far, even in the middle of an earlier ramp,
            // so there is no jump. Going from 1 to 0 takes 64 steps of -0.015625; the last one
            // sets the target exactly, which removes rounding drift.
            v.gainStep = (c.gain - v.gain) / float(kRampFrames);
            v.rampLeft = kRampFrames;
            break;
        case MixerCommand::Type::SetPitch:
            v.step = v.rate * double(std::clamp(c.pitch, 0.0f, kMaxPitch));
            break;
        case MixerCommand::Type::SetTempo:
            SetTempo(v, c.tempo);
            break;
        case MixerCommand::Type::Start:
            break;
    }
    Publish(c.voice);
}

// Runs on the rendering thread after a command has changed a voice, when a voice ends, and once
// per Render for each active voice.
void Mixer::Publish(int index) {
    const Voice& v = voices_[size_t(index)];
    VoiceState state = !v.active  ? VoiceState::Stopped
                       : v.paused ? VoiceState::Paused
                                  : VoiceState::Playing;
    Report& r = reports_[size_t(index)];
    r.position.store(HeardPosition(v), std::memory_order_relaxed);
    // Generation and state share one word, so a reader can't see a state paired with another
    // voice's generation: generation 3 while Playing is 3 * 256 + 1 = 769. The release store comes
    // after the position, so a reader that acquires this word sees a position at least that
    // recent.
    r.generationState.store(uint64_t(v.generation) << 8 | uint64_t(state),
                            std::memory_order_release);
}

Mixer::VoiceStatus Mixer::Status(int voice) const {
    const Report& r = reports_[size_t(voice)];
    // The position belongs to the generation read on both sides of it; a voice restarted in
    // between is read again.
    uint64_t before = 0;
    uint64_t after = 0;
    double position = 0.0;
    // The number of attempts is bounded so that a reader cannot spin for long against a busy audio
    // thread.
    for (int attempt = 0; attempt < 8; ++attempt) {
        before = r.generationState.load(std::memory_order_acquire);
        position = r.position.load(std::memory_order_relaxed);
        // Keeps the second generation read from moving ahead of the position read, without which
        // the comparison would prove nothing.
        std::atomic_thread_fence(std::memory_order_acquire);
        after = r.generationState.load(std::memory_order_relaxed);
        if (before == after) {
            break;
        }
    }
    VoiceStatus s;
    s.generation = uint32_t(after >> 8);
    s.state = VoiceState(after & 0xFF);
    s.position = position;
    return s;
}

void Mixer::Render(float* out, int frames) {
    ApplyCommands();
    while (frames > 0) {
        // The work buffers hold kBlockFrames, so larger requests are split: 1200 frames become
        // passes of 512, 512 and 176. Commands were applied once, before the first pass.
        int n = std::min(frames, kBlockFrames);
        MixBlock(out, n);
        out += 2 * n;
        frames -= n;
    }
    // Only active voices need this; stopped and ended ones were published at the moment they
    // changed.
    for (size_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i].active) {
            Publish(int(i));
        }
    }
}

void Mixer::SetTempo(Voice& v, float tempo) {
#if !GAME_MIXER_TIME_STRETCH
    (void)tempo;
    v.tempo = 1.0f;
#else
    v.tempo = std::clamp(std::isfinite(tempo) ? tempo : 1.0f, kMinTempo, kMaxTempo);
    if (v.tempo == 1.0f) {
        // Back to the clip itself; what the stretcher still held is dropped.
        v.stretch.reset();
        v.inputEnded = false;
        return;
    }
    if (!v.stretch) {
        v.stretch = std::make_unique<soundtouch::SoundTouch>();
        v.stretch->setSampleRate(uint32_t(sampleRate_));
        v.stretch->setChannels(2);
        v.inputEnded = false;
    }
    v.stretch->setTempo(double(v.tempo));
#endif
}

double Mixer::HeardPosition(const Voice& v) {
#if !GAME_MIXER_TIME_STRETCH
    return v.position;
#else
    if (!v.stretch) {
        return v.position;
    }
    // What the stretcher holds has been taken from the clip but not heard yet: the input still
    // waiting, and the output ready, which stands for `tempo` input frames each.
    const double held = double(v.stretch->numUnprocessedSamples()) +
                        double(v.stretch->numSamples()) * double(v.tempo);
    return std::max(0.0, v.position - held * v.step);
#endif
}

Mixer::Outcome Mixer::RenderStretched(Voice& v, float* out, int frames) {
#if !GAME_MIXER_TIME_STRETCH
    (void)v;
    (void)out;
    (void)frames;
    return Outcome::Ended;
#else
    soundtouch::SoundTouch& st = *v.stretch;
    float* scratch = stretchBuffer_.data();
    int produced = 0;
    Outcome outcome = Outcome::Done;
    while (produced < frames) {
        produced += int(st.receiveSamples(out + 2 * produced, uint32_t(frames - produced)));
        if (produced >= frames || v.inputEnded) {
            break;
        }
        // One block of the clip, resampled as an unstretched voice is, at full gain: the gain
        // ramp applies to what comes out.
        std::memset(scratch, 0, size_t(kBlockFrames) * 2 * sizeof(float));
        float gain = 1.0f;
        int ramp = 0;
        int rendered = 0;
        Outcome fed;
        if (v.stream) {
            RingReader reader{v.stream->ring(), v.stream->mask(), v.channels,
                              v.stream->startFrame(),
                              v.stream->startFrame() + int64_t(v.stream->written())};
            fed = v.channels == 2 ? RenderVoice<2>(v.position, v.step, v.length, reader, gain, 1.0f,
                                                   0.0f, ramp, scratch, kBlockFrames, &rendered)
                                  : RenderVoice<1>(v.position, v.step, v.length, reader, gain, 1.0f,
                                                   0.0f, ramp, scratch, kBlockFrames, &rendered);
            int64_t keep = std::max<int64_t>(int64_t(v.position) - v.stream->startFrame(), 0);
            v.stream->Release(uint64_t(keep));
        } else {
            ResidentReader reader{v.data, v.dataFrames, v.channels};
            fed = v.channels == 2 ? RenderVoice<2>(v.position, v.step, v.length, reader, gain, 1.0f,
                                                   0.0f, ramp, scratch, kBlockFrames, &rendered)
                                  : RenderVoice<1>(v.position, v.step, v.length, reader, gain, 1.0f,
                                                   0.0f, ramp, scratch, kBlockFrames, &rendered);
        }
        if (rendered > 0) {
            st.putSamples(scratch, uint32_t(rendered));
        }
        if (fed == Outcome::Ended) {
            st.flush();
            v.inputEnded = true;
        } else if (fed == Outcome::Starved) {
            outcome = Outcome::Starved;
            break;
        }
    }
    for (int n = 0; n < produced; ++n) {
        if (v.rampLeft > 0) {
            v.gain += v.gainStep;
            if (--v.rampLeft == 0) {
                v.gain = v.targetGain;
            }
        }
        out[2 * n] *= v.gain;
        out[2 * n + 1] *= v.gain;
    }
    if (v.inputEnded && produced < frames && st.numSamples() == 0) {
        outcome = Outcome::Ended;
    }
    return outcome;
#endif
}

// Each voice is rendered into its own buffer first, because the same samples go to both the output
// and the voice's bus. `frames` must not exceed kBlockFrames, the size of the work buffers.
void Mixer::MixBlock(float* out, int frames) {
    std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
    std::fill(busUsed_.begin(), busUsed_.end(), uint8_t(0));
    for (size_t index = 0; index < voices_.size(); ++index) {
        Voice& v = voices_[index];
        // A paused voice is skipped entirely, so its position and any unfinished gain ramp stay
        // where they are.
        if (!v.active || v.paused) {
            continue;
        }
        float* dst = voiceBuffer_.data();
        std::memset(dst, 0, size_t(frames) * 2 * sizeof(float));
        Outcome outcome;
        if (v.stretch) {
            outcome = RenderStretched(v, dst, frames);
        } else if (v.stream) {
            RingReader reader{v.stream->ring(), v.stream->mask(), v.channels,
                              v.stream->startFrame(),
                              v.stream->startFrame() + int64_t(v.stream->written())};
            outcome = v.channels == 2
                          ? RenderVoice<2>(v.position, v.step, v.length, reader, v.gain,
                                           v.targetGain, v.gainStep, v.rampLeft, dst, frames)
                          : RenderVoice<1>(v.position, v.step, v.length, reader, v.gain,
                                           v.targetGain, v.gainStep, v.rampLeft, dst, frames);
            // Tells the stream how far the voice has read, counted from the stream's start frame:
            // with start 48000 and position 48512.7 that is 512. The frame at the position itself
            // is still needed for the next interpolation. The lower bound keeps a negative offset
            // from turning into a huge unsigned number.
            int64_t keep = std::max<int64_t>(int64_t(v.position) - v.stream->startFrame(), 0);
            v.stream->Release(uint64_t(keep));
        } else {
            ResidentReader reader{v.data, v.dataFrames, v.channels};
            outcome = v.channels == 2
                          ? RenderVoice<2>(v.position, v.step, v.length, reader, v.gain,
                                           v.targetGain, v.gainStep, v.rampLeft, dst, frames)
                          : RenderVoice<1>(v.position, v.step, v.length, reader, v.gain,
                                           v.targetGain, v.gainStep, v.rampLeft, dst, frames);
        }
        // Waiting for a new stream's first frames is the normal start, not an underrun.
        if (outcome == Outcome::Starved && (!v.stream || v.stream->written() > 0)) {
            underruns_.fetch_add(1, std::memory_order_relaxed);
        }
        for (int i = 0; i < frames * 2; ++i) {
            out[i] += dst[i];
        }
        if (v.bus >= 0) {
            float* bus = busBuffer_.data() + size_t(v.bus) * size_t(kBlockFrames) * 2;
            if (!busUsed_[size_t(v.bus)]) {
                // The first voice on a bus overwrites the previous block's samples and later ones
                // add to it, so the bus buffers never need clearing.
                std::memcpy(bus, dst, size_t(frames) * 2 * sizeof(float));
                busUsed_[size_t(v.bus)] = 1;
            } else {
                for (int i = 0; i < frames * 2; ++i) {
                    bus[i] += dst[i];
                }
            }
        }
        // Must be published here, because Render only reports voices that are still active. The
        // pointers are cleared first, as for Stop.
        if (outcome == Outcome::Ended) {
            v.active = false;
            v.data = nullptr;
            v.stream = nullptr;
            Publish(int(index));
        }
    }
    for (int i = 0; i < frames * 2; ++i) {
        // Clipping applies to the sum of all voices and to the output alone: voices at 0.8 and 0.7
        // give 1 here, while a bus carrying both records 1.5.
        float s = out[i];
        // NaN fails both comparisons and becomes silence rather than noise.
        out[i] = s > 1.0f ? 1.0f : (s >= -1.0f ? s : (s < -1.0f ? -1.0f : 0.0f));
    }
    for (int b = 0; b < buses_; ++b) {
        Tap& tap = taps_[size_t(b)];
        const float* src = busBuffer_.data() + size_t(b) * size_t(kBlockFrames) * 2;
        if (busUsed_[size_t(b)]) {
            tap.silentFrames = 0;
        } else if (tap.silentFrames >= kTapFrames) {
            // `written` stands still from here on, which readers can't tell apart from more
            // silence.
            continue;  // the whole history is silence already
        } else {
            // An unused bus still writes zeros until they have replaced the whole history, which
            // takes four blocks of 512 for its 2048 frames.
            tap.silentFrames += frames;
            src = nullptr;
        }
        uint64_t w = tap.written.load(std::memory_order_relaxed);
        for (int n = 0; n < frames; ++n) {
            // Masking works as a modulo because kTapFrames is a power of two. The left channel
            // fills the first half of the array and the right channel the second.
            size_t at = size_t((w + uint64_t(n)) & uint64_t(kTapFrames - 1));
            tap.samples[at].store(src ? src[2 * n] : 0.0f, std::memory_order_relaxed);
            tap.samples[size_t(kTapFrames) + at].store(src ? src[2 * n + 1] : 0.0f,
                                                       std::memory_order_relaxed);
        }
        // Stored after the samples with release order, pairing with the acquire load in ReadBus,
        // so a reader that sees the new count also sees the frames it covers.
        tap.written.store(w + uint64_t(frames), std::memory_order_release);
    }
}

// A bad bus or channel, or a count above the history length, gives silence instead of a partial
// result.
void Mixer::ReadBus(int bus, int channel, float* out, int count) const {
    if (bus < 0 || bus >= buses_ || channel < 0 || channel > 1 || count > kTapFrames) {
        std::fill(out, out + std::max(count, 0), 0.0f);
        return;
    }
    const Tap& tap = taps_[size_t(bus)];
    uint64_t w = tap.written.load(std::memory_order_acquire);
    const std::atomic<float>* samples = tap.samples.get() + size_t(channel) * size_t(kTapFrames);
    for (int n = 0; n < count; ++n) {
        // Before `count` frames have been written this wraps below zero, which is harmless: 2^64
        // is a multiple of kTapFrames, so the mask still picks the right slots, and those hold the
        // initial zeros.
        uint64_t frame = w - uint64_t(count) + uint64_t(n);
        out[n] = samples[size_t(frame & uint64_t(kTapFrames - 1))].load(std::memory_order_relaxed);
    }
}

}  // namespace engine
