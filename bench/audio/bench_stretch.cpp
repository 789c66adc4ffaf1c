// The two time-stretch libraries Debian keeps, compared for practice at 0.75x and 0.9x with the
// pitch kept: SoundTouch (WSOLA) and Rubber Band (phase vocoder, real-time mode, its finer R3
// engine and its faster R2 engine). For each: the processing cost per second of music on a
// 20 s stretch of the tutorial song's instrumental, the latency it adds, how far a 440 Hz tone
// drifts in pitch, and how sharp the metronome's clicks stay (the share of each click's energy
// within 5 ms of its peak, against the unstretched click's).
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/engine/Resources.h"

#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;

// Interleaved stereo at 48 kHz.
using Stereo = std::vector<float>;

Stereo Decode(const char* path, double seconds) {
    auto clip = engine::AudioClip::Load(path);
    Stereo out;
    if (!clip)
        return out;
    auto decoder = clip->OpenDecoder();
    if (!decoder)
        return out;
    const int ch = clip->mixChannels();
    std::vector<float> buf(4096 * static_cast<size_t>(ch));
    const auto want = static_cast<size_t>(seconds * clip->frequency());
    std::vector<float> mono;
    while (out.size() / 2 < want) {
        size_t n = decoder->Read(buf.data(), 4096);
        if (n == 0)
            break;
        for (size_t i = 0; i < n; ++i) {
            out.push_back(buf[i * ch]);
            out.push_back(buf[i * ch + (ch == 2 ? 1 : 0)]);
        }
    }
    return out;
}

Stereo Tone(double hz, double seconds) {
    Stereo out;
    for (int i = 0; i < static_cast<int>(seconds * kRate); ++i) {
        float s = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / kRate));
        out.push_back(s);
        out.push_back(s);
    }
    return out;
}

struct Result {
    Stereo out;
    double seconds = 0;  // processing time
    int latency = 0;     // output frames before the first sound
};

// Feeds the input in blocks as the mixer would and collects the output.
Result StretchSoundTouch(const Stereo& in, double tempo) {
    Result r;
    soundtouch::SoundTouch st;
    st.setSampleRate(kRate);
    st.setChannels(2);
    st.setTempo(tempo);
    std::vector<float> buf(kBlock * 2 * 4);
    const auto t0 = std::chrono::steady_clock::now();
    const size_t frames = in.size() / 2;
    for (size_t i = 0; i < frames; i += kBlock) {
        const auto n = static_cast<unsigned>(std::min<size_t>(kBlock, frames - i));
        st.putSamples(in.data() + i * 2, n);
        while (unsigned got = st.receiveSamples(buf.data(), kBlock * 4))
            r.out.insert(r.out.end(), buf.begin(), buf.begin() + got * 2);
    }
    st.flush();
    while (unsigned got = st.receiveSamples(buf.data(), kBlock * 4))
        r.out.insert(r.out.end(), buf.begin(), buf.begin() + got * 2);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

Result StretchRubberBand(const Stereo& in, double tempo, bool finer) {
    using RB = RubberBand::RubberBandStretcher;
    Result r;
    RB rb(kRate, 2,
          RB::OptionProcessRealTime | RB::OptionPitchHighQuality |
              (finer ? RB::OptionEngineFiner : RB::OptionEngineFaster),
          1.0 / tempo);
    std::vector<float> l(kBlock * 8), rr(kBlock * 8);
    float* outs[2] = {l.data(), rr.data()};
    std::vector<float> il(kBlock), ir(kBlock);
    const float* ins[2] = {il.data(), ir.data()};
    const auto t0 = std::chrono::steady_clock::now();
    const size_t frames = in.size() / 2;
    auto drain = [&] {
        for (int avail = rb.available(); avail > 0; avail = rb.available()) {
            const size_t got = rb.retrieve(outs, std::min<size_t>(l.size(), size_t(avail)));
            for (size_t k = 0; k < got; ++k) {
                r.out.push_back(l[k]);
                r.out.push_back(rr[k]);
            }
        }
    };
    for (size_t i = 0; i < frames; i += kBlock) {
        const size_t n = std::min<size_t>(kBlock, frames - i);
        for (size_t k = 0; k < n; ++k) {
            il[k] = in[(i + k) * 2];
            ir[k] = in[(i + k) * 2 + 1];
        }
        rb.process(ins, n, i + n >= frames);
        drain();
    }
    drain();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.latency = static_cast<int>(rb.getStartDelay());
    return r;
}

// Frames before the output first carries sound (the tone starts at frame 0).
int FirstSound(const Stereo& s) {
    for (size_t i = 0; i < s.size() / 2; ++i) {
        if (std::fabs(s[i * 2]) > 0.05f)
            return static_cast<int>(i);
    }
    return -1;
}

// The tone's frequency from its zero crossings over the middle of the output.
double Frequency(const Stereo& s) {
    const size_t frames = s.size() / 2;
    const size_t from = frames / 4, to = frames * 3 / 4;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (s[(i - 1) * 2] < 0) != (s[i * 2] < 0);
    return crossings / 2.0 / (static_cast<double>(to - from) / kRate);
}

// The share of each click's energy within 5 ms of its peak (clicks every `beat` output frames
// from `first`), averaged over the clicks: 1 for a perfectly sharp click, lower when smeared.
double Sharpness(const Stereo& s, double beatFrames, int first) {
    double sum = 0;
    int clicks = 0;
    for (double at = first; at + beatFrames < s.size() / 2.0; at += beatFrames) {
        const auto start = static_cast<size_t>(at);
        const auto end = static_cast<size_t>(at + beatFrames);
        size_t peak = start;
        double total = 0;
        for (size_t i = start; i < end; ++i) {
            const double e = static_cast<double>(s[i * 2]) * s[i * 2];
            total += e;
            if (std::fabs(s[i * 2]) > std::fabs(s[peak * 2]))
                peak = i;
        }
        double near = 0;
        const size_t w = kRate / 200;
        for (size_t i = peak > w ? peak - w : 0; i < std::min(end, peak + w); ++i)
            near += static_cast<double>(s[i * 2]) * s[i * 2];
        if (total > 0) {
            sum += near / total;
            ++clicks;
        }
    }
    return clicks ? sum / clicks : 0;
}

}  // namespace

int main() {
    engine::AudioClip::RegisterLoader();
    const std::string pack = GAME_CONTENT_PACK_DIR;
    const Stereo music = Decode((pack + "/songs/tutorial/Inst.ogg").c_str(), 20);
    const Stereo click = Decode((pack + "/calibration/Inst.ogg").c_str(), 12);
    const Stereo tone = Tone(440, 4);
    if (music.empty() || click.empty()) {
        fmt::print("the pack's stems are missing: build the content pack first\n");
        return 1;
    }
    const double beat = 60.0 / 100 * kRate;  // the metronome's beat, input frames
    fmt::print("unstretched click sharpness {:.3f}\n", Sharpness(click, beat, 0));
    struct Engine {
        const char* name;
        Result (*run)(const Stereo&, double);
    };
    const Engine engines[] = {
        {"SoundTouch", [](const Stereo& in, double t) { return StretchSoundTouch(in, t); }},
        {"Rubber Band R3 (finer)",
         [](const Stereo& in, double t) { return StretchRubberBand(in, t, true); }},
        {"Rubber Band R2 (faster)",
         [](const Stereo& in, double t) { return StretchRubberBand(in, t, false); }},
    };
    for (double tempo : {0.75, 0.9}) {
        fmt::print("at {:.2f}x:\n", tempo);
        for (const Engine& e : engines) {
            const Result m = e.run(music, tempo);
            const Result t = e.run(tone, tempo);
            const Result c = e.run(click, tempo);
            const int delay = std::max(0, FirstSound(t.out));
            fmt::print(
                "  {:<24} cost {:6.2f} ms per s of music   latency {:5.1f} ms   440 Hz tone "
                "plays at {:6.1f} Hz   click sharpness {:.3f}   length x{:.3f}\n",
                e.name, m.seconds * 1000 / (music.size() / 2.0 / kRate),
                std::max(delay, t.latency) * 1000.0 / kRate, Frequency(t.out),
                Sharpness(c.out, beat / tempo, delay), m.out.size() / double(music.size()));
        }
    }
    return 0;
}
