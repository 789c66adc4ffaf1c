// Instruments made of a few oscillators, noise and one-pole filters: enough for a demo song
// that sounds like music and stays deterministic (the noise is seeded per note).
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace stemsynth {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

struct Noise {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 23) - 1.0f;
    }
};

// A short attack and release on every note so nothing clicks.
double Edge(double t, double duration, double attack, double release) {
    if (t < attack)
        return t / attack;
    if (t > duration)
        return std::max(0.0, 1.0 - (t - duration) / release);
    return 1.0;
}

// Rough vowel formants (Hz) of an open voice; the line cycles through them so the syllables
// differ.
constexpr double kVowels[][3] = {
    {800, 1150, 2900}, {400, 1600, 2700}, {350, 600, 2700}, {600, 1000, 2500}};

// A two-pole resonator: the formant filter of the voice.
struct Resonator {
    double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
    Resonator(double hz, double bandwidth, double rate) {
        double r = std::exp(-std::numbers::pi * bandwidth / rate);
        a1 = 2 * r * std::cos(kTau * hz / rate);
        a2 = -r * r;
        gain = 1 - r;
    }
    double Step(double x) {
        double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

void RenderNote(const Track& track, const Note& note, int rate, std::vector<float>& out) {
    const double release = track.instrument == Instrument::Pad ? 0.4 : 0.06;
    double seconds = note.duration + release;
    switch (track.instrument) {
        case Instrument::Kick:
            seconds = 0.35;
            break;
        case Instrument::Snare:
            seconds = 0.2;
            break;
        case Instrument::Hat:
            seconds = 0.05;
            break;
        default:
            break;
    }
    const int64_t frames = int64_t(out.size() / 2);
    const int64_t first = int64_t(std::llround(note.start * rate));
    const int64_t count = std::min<int64_t>(int64_t(seconds * rate), frames - first);
    Noise noise{uint32_t(first) * 2654435761u + 1};
    double phase = 0, lowpass = 0, previous = 0;
    const double* vowel = kVowels[size_t(note.index) % std::size(kVowels)];
    Resonator f1(vowel[0], 80, rate), f2(vowel[1], 90, rate), f3(vowel[2], 120, rate);
    const float left = track.volume * float(std::sqrt((1 - track.pan) / 2));
    const float right = track.volume * float(std::sqrt((1 + track.pan) / 2));
    for (int64_t i = 0; i < count; ++i) {
        if (first + i < 0)
            continue;
        const double t = double(i) / rate;
        double v = 0;
        switch (track.instrument) {
            case Instrument::Kick: {
                // The falling pitch is what makes a sine sound like a drum.
                double hz = 45 + 110 * std::exp(-t * 30);
                phase += kTau * hz / rate;
                v = std::sin(phase) * std::exp(-t * 9) * std::min(1.0, t * 2000);
                break;
            }
            case Instrument::Snare: {
                phase += kTau * 185 / rate;
                double n = noise.Next();
                v = (0.7 * n * std::exp(-t * 22) + 0.5 * std::sin(phase) * std::exp(-t * 30));
                break;
            }
            case Instrument::Hat: {
                double n = noise.Next();
                v = (n - previous) * 0.6 * std::exp(-t * 70);  // a difference is a high-pass
                previous = n;
                break;
            }
            case Instrument::Bass: {
                phase += note.hz / rate;
                double saw = 2 * (phase - std::floor(phase)) - 1;
                lowpass += (saw - lowpass) * 0.08;
                v = lowpass * Edge(t, note.duration * 0.9, 0.005, release) *
                    (0.6 + 0.4 * std::exp(-t * 6));
                break;
            }
            case Instrument::Pluck: {
                phase += kTau * note.hz / rate;
                v = (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)) *
                    std::exp(-t * 5) * Edge(t, note.duration, 0.003, release) * 0.6;
                break;
            }
            case Instrument::Pad: {
                // Two slightly detuned saws beat slowly against each other: a soft chord bed.
                phase += note.hz / rate;
                double p2 = phase * 1.004;
                double saw = (phase - std::floor(phase)) + (p2 - std::floor(p2)) - 1;
                lowpass += (saw - lowpass) * 0.03;
                v = lowpass * Edge(t, note.duration, 0.15, release);
                break;
            }
            case Instrument::Voice: {
                // A glottal pulse train with vibrato through three vowel formants.
                double vibrato = 1 + 0.012 * std::sin(kTau * 5.5 * t) * std::min(1.0, t * 3);
                phase += note.hz * vibrato / rate;
                double frac = phase - std::floor(phase);
                double pulse = frac < 0.4 ? std::sin(std::numbers::pi * frac / 0.4) : 0.0;
                double source = pulse - 0.25 + 0.02 * noise.Next();
                v = (f1.Step(source) * 1.0 + f2.Step(source) * 0.6 + f3.Step(source) * 0.25) *
                    Edge(t, note.duration, 0.03, 0.08) * 3;
                break;
            }
        }
        out[size_t(first + i) * 2] += float(v) * left;
        out[size_t(first + i) * 2 + 1] += float(v) * right;
    }
}

}  // namespace

std::vector<float> RenderStem(const Song& song, const std::string& stem) {
    const int rate = song.sampleRate;
    std::vector<float> out(size_t(std::llround(song.length * rate)) * 2, 0.0f);
    for (const Track& track : song.tracks) {
        if (track.stem != stem)
            continue;
        for (const Note& note : track.notes)
            RenderNote(track, note, rate, out);
    }
    float peak = 0;
    for (float s : out)
        peak = std::max(peak, std::abs(s));
    // Loud enough to hear, with headroom for the vocals on top of the instrumental.
    const float gain = peak > 0 ? 0.7f / peak : 0.0f;
    const size_t frames = out.size() / 2;
    const size_t fade = std::min(frames, size_t(rate));
    for (size_t i = 0; i < frames; ++i) {
        float g = gain;
        if (i >= frames - fade)
            g *= float(frames - i) / float(fade);
        out[i * 2] *= g;
        out[i * 2 + 1] *= g;
    }
    return out;
}

}  // namespace stemsynth
