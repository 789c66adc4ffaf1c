// FluidSynth rendering, loudness balance and normalisation with libebur128, a look-ahead peak
// limiter shared by both stems, Vorbis encoding and the check of what was encoded.
#include "Render.h"

#include "platform/audio/AudioEncode.h"

#include <ebur128.h>
#include <fluidsynth.h>
#include <fmt/format.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

namespace songbuild {
namespace {

// FluidSynth applies events at the edges of its 64-frame blocks; every event is moved to the
// nearest edge, so the rendered onsets sit within half a block of the score's times.
constexpr int kBlock = 64;

using Samples = std::vector<float>;  // interleaved stereo

double DbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

// Both fields start at minus infinity, which doubles as the reading for silence; RenderSong tests
// for it with isfinite before it uses a loudness in a gain.
struct Measure {
    double lufs = -HUGE_VAL;
    double truePeak = -HUGE_VAL;  // dBTP; only when asked for
};

// Integrated loudness over the whole buffer, taken as interleaved stereo. True peak needs the
// library's oversampling, so only the decoded stems, where the ceiling is checked, ask for it.
Measure Measured(const Samples& s, int rate, bool truePeak) {
    int mode = EBUR128_MODE_I | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0);
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> st(
        ebur128_init(2, static_cast<unsigned long>(rate), mode),
        [](ebur128_state* p) { ebur128_destroy(&p); });
    if (!st)
        throw std::runtime_error("libebur128 cannot be set up");
    // The library counts frames, not samples, hence half the vector's size.
    ebur128_add_frames_float(st.get(), s.data(), s.size() / 2);
    Measure m;
    double l = 0;
    if (ebur128_loudness_global(st.get(), &l) == EBUR128_SUCCESS)
        m.lufs = l;
    if (truePeak) {
        double peak = 0;
        for (unsigned c = 0; c < 2; ++c) {
            double p = 0;
            ebur128_true_peak(st.get(), c, &p);
            peak = std::max(peak, p);
        }
        // The library reports the peak as linear amplitude: 1.0 is 0 dBTP and 0.5 about -6. Zero
        // has no logarithm, so it stays minus infinity.
        m.truePeak = peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL;
    }
    return m;
}

// Plain sum without clipping, so the result may pass 1.0 and the meters still see the overshoot.
// `b` must be at least as long as `a`.
Samples Mix(const Samples& a, const Samples& b) {
    Samples out(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] + b[i];
    return out;
}

struct SynthDeleter {
    void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};

// Plays one stem alone on a fresh synth: set up its channels, turn its notes into on and off
// actions sorted by frame, then alternate between rendering up to an action and applying it. Both
// stems get the same `frames`, so they stay aligned sample for sample.
Samples RenderStem(const Performance& p, Stem stem, const RenderSettings& settings, size_t frames) {
    std::unique_ptr<fluid_settings_t, SynthDeleter> fs(new_fluid_settings());
    fluid_settings_setnum(fs.get(), "synth.sample-rate", settings.sampleRate);
    fluid_settings_setint(fs.get(), "synth.polyphony", 256);
    fluid_settings_setint(fs.get(), "synth.cpu-cores", 1);
    // The synth is driven from this one thread only, so its API needs no locking.
    fluid_settings_setint(fs.get(), "synth.threadsafe-api", 0);
    fluid_settings_setnum(fs.get(), "synth.gain", 0.4);
    fluid_settings_setint(fs.get(), "synth.reverb.active", 1);
    fluid_settings_setnum(fs.get(), "synth.reverb.room-size", 0.6);
    fluid_settings_setnum(fs.get(), "synth.reverb.damp", 0.35);
    fluid_settings_setnum(fs.get(), "synth.reverb.width", 0.9);
    fluid_settings_setnum(fs.get(), "synth.reverb.level", 0.8);
    fluid_settings_setint(fs.get(), "synth.chorus.active", 1);
    fluid_settings_setnum(fs.get(), "synth.chorus.level", 1.2);
    // Declared after the settings and therefore destroyed before them; FluidSynth needs the
    // settings to outlive the synth.
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(fs.get()));
    if (!synth)
        throw std::runtime_error("FluidSynth cannot be set up");
    int font = fluid_synth_sfload(synth.get(), settings.soundfont.c_str(), 1);
    if (font == FLUID_FAILED)
        throw std::runtime_error(
            fmt::format("{}: not a SoundFont FluidSynth can load (set "
                        "GAME_SOUNDFONT to another .sf2)",
                        settings.soundfont.string()));
    for (const ChannelSetup& c : p.channels) {
        if (c.stem != stem)
            continue;
        // Bank 128 is where SoundFonts keep percussion, so the bank and not the channel number
        // decides which channels are drums.
        fluid_synth_set_channel_type(synth.get(), c.channel,
                                     c.bank == 128 ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
        if (fluid_synth_program_select(synth.get(), c.channel, font, c.bank, c.program) != FLUID_OK)
            throw std::runtime_error(fmt::format("{} has no preset {}:{}",
                                                 settings.soundfont.string(), c.bank, c.program));
        // Standard MIDI controllers: 7 is volume, 10 pan, 91 reverb send and 93 chorus send. Pan
        // is stored around 0 and shifted to MIDI's centre of 64, so -64 becomes 0 and 63 becomes
        // 127.
        fluid_synth_cc(synth.get(), c.channel, 7, c.volume);
        fluid_synth_cc(synth.get(), c.channel, 10, std::clamp(64 + c.pan, 0, 127));
        fluid_synth_cc(synth.get(), c.channel, 91, c.reverb);
        fluid_synth_cc(synth.get(), c.channel, 93, c.chorus);
    }
    // Maps each MIDI channel to its stem. A channel without a setup keeps -1, so its notes sound
    // in neither stem; if two setups share a channel, the later one decides. Channel numbers must
    // lie in 0-15, as they index this table directly.
    std::vector<int> channelStem(16, -1);
    for (const ChannelSetup& c : p.channels)
        channelStem[static_cast<size_t>(c.channel)] = static_cast<int>(c.stem);

    struct Action {
        size_t frame;
        bool on;
        int channel, key, velocity;
    };
    std::vector<Action> actions;
    // Rounds a time to the nearest block edge. At 44100 Hz, 1.0 s is 689.06 blocks, which gives
    // block 689 or frame 44096. Negative times count as 0.
    auto blockOf = [&](double seconds) {
        double f = std::max(0.0, seconds) * settings.sampleRate / kBlock;
        return std::min(frames, static_cast<size_t>(std::llround(f)) * kBlock);
    };
    for (const NoteEvent& e : p.events) {
        if (channelStem[static_cast<size_t>(e.channel)] != static_cast<int>(stem))
            continue;
        size_t on = blockOf(e.start);
        // A note lasts at least one block. With both ends on one frame, the sort below would put
        // the release before its own strike and the key would never be let go.
        size_t off = std::max(on + kBlock, blockOf(e.start + e.length));
        actions.push_back({on, true, e.channel, e.key, e.velocity});
        actions.push_back({off, false, e.channel, e.key, 0});
    }
    // At one frame, releases go first, so a key struck again sounds again.
    std::stable_sort(actions.begin(), actions.end(), [](const Action& a, const Action& b) {
        return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
    });

    std::vector<float> left(frames), right(frames);
    size_t at = 0;
    // Advances both channel buffers to `until`. Action frames are multiples of 64 and so is the
    // 4096 chunk, so each call starts on a block edge and the next event takes effect exactly
    // there.
    auto renderTo = [&](size_t until) {
        while (at < until) {
            int n = static_cast<int>(std::min<size_t>(until - at, 4096));
            fluid_synth_write_float(synth.get(), n, left.data() + at, 0, 1, right.data() + at, 0,
                                    1);
            at += static_cast<size_t>(n);
        }
    };
    for (const Action& a : actions) {
        renderTo(a.frame);
        if (a.on)
            fluid_synth_noteon(synth.get(), a.channel, a.key, a.velocity);
        else
            fluid_synth_noteoff(synth.get(), a.channel, a.key);
    }
    // Renders what follows the last action, where releases and reverb ring out.
    renderTo(frames);
    Samples out(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

// The gain each frame needs so that neither stem nor their sum passes `ceiling`, taken down a
// few milliseconds before a peak and let back up slowly, so the limiting is not heard as clicks.
std::vector<float> LimiterGain(const Samples& inst, const Samples& voices, double ceiling,
                               int rate) {
    const size_t frames = inst.size() / 2;
    std::vector<float> need(frames);
    for (size_t i = 0; i < frames; ++i) {
        float peak = 0;
        for (size_t c = 0; c < 2; ++c) {
            // The sum alone is not enough: 0.9 and -0.5 add up to 0.4, yet the first stem by
            // itself would pass a ceiling of 0.8. With 0.6 and 0.6 the sum of 1.2 decides, and the
            // gain needed is 0.8 / 1.2 = 0.67.
            float a = inst[2 * i + c], b = voices[2 * i + c];
            peak = std::max({peak, std::abs(a), std::abs(b), std::abs(a + b)});
        }
        need[i] = peak > ceiling ? static_cast<float>(ceiling / peak) : 1.0f;
    }
    // 3 ms of look-ahead, 132 frames at 44100 Hz.
    const size_t half = static_cast<size_t>(rate * 0.003);
    // Sliding minimum over ±half frames.
    std::vector<float> low(frames);
    // Holds frame indices whose needs rise from front to back, so the front is the window's
    // minimum. A new frame removes every earlier one that needs no less gain, since those can't be
    // the minimum again; each index enters and leaves once, which keeps the pass linear.
    std::deque<size_t> window;
    for (size_t i = 0; i < frames + half; ++i) {
        if (i < frames) {
            while (!window.empty() && need[window.back()] >= need[i])
                window.pop_back();
            window.push_back(i);
        }
        // The minimum for a frame is known only once the window has read `half` frames past it, so
        // the loop runs `half` steps beyond the end to finish the last ones.
        if (i >= half) {
            size_t centre = i - half;
            while (!window.empty() && window.front() + 2 * half < i)
                window.pop_front();
            low[centre] = need[window.front()];
        }
    }
    // A box average over ±half/2 stays below every peak's need (all its values come from within
    // the minimum's window) and rounds the gain's corners.
    std::vector<float> gain(frames);
    const size_t quarter = std::max<size_t>(1, half / 2);
    double sum = 0;
    size_t count = 0;
    size_t lo = 0, hi = 0;
    for (size_t i = 0; i < frames; ++i) {
        // The window is cut off at both ends of the song and `count` follows its real size, so the
        // edges are true averages too. It always contains frame i, so the count is never zero.
        size_t wantHi = std::min(frames, i + quarter + 1);
        size_t wantLo = i > quarter ? i - quarter : 0;
        while (hi < wantHi)
            sum += low[hi++], ++count;
        while (lo < wantLo)
            sum -= low[lo++], --count;
        gain[i] = static_cast<float>(sum / static_cast<double>(count));
    }
    // One-pole release with a time constant of 0.12 s: after that time about 37% of the gap to the
    // target gain is left.
    const double release = std::exp(-1.0 / (0.12 * rate));
    float env = 1.0f;
    for (size_t i = 0; i < frames; ++i) {
        float g = gain[i];
        // Drops are followed at once, because the average has already sloped them; rises are eased
        // in. The result never exceeds the averaged gain, so the release can't undo the peak
        // protection.
        env = g < env ? g : static_cast<float>(g + (env - g) * release);
        gain[i] = std::min(env, g);
    }
    return gain;
}

// Decodes a stem from memory to interleaved stereo, so the final figures include what the codec
// did to the peaks. It reads two channels per frame, so the stream must be stereo.
Samples Decode(const std::vector<uint8_t>& ogg) {
    struct Reader {
        const std::vector<uint8_t>* bytes;
        size_t at = 0;
    } reader{&ogg};
    ov_callbacks callbacks{};
    // Behaves like fread: copies what is left, moves on and returns whole items, with 0 at the
    // end. No seek callback is set, so vorbisfile reads the stream straight through.
    callbacks.read_func = [](void* ptr, size_t size, size_t count, void* source) -> size_t {
        auto* r = static_cast<Reader*>(source);
        size_t n = std::min(size * count, r->bytes->size() - r->at);
        std::memcpy(ptr, r->bytes->data() + r->at, n);
        r->at += n;
        return size ? n / size : 0;
    };
    OggVorbis_File file;
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
        throw std::runtime_error("the encoded stem does not decode");
    Samples out;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n <= 0)
            break;
        for (long i = 0; i < n; ++i) {
            out.push_back(pcm[0][i]);
            out.push_back(pcm[1][i]);
        }
    }
    ov_clear(&file);
    return out;
}

}  // namespace

// Renders each stem once, sets the voices against the instrumental, then repeats gain, limiting
// and encoding until the decoded result meets loudness and peak together. Throws if six rounds
// don't get there.
RenderedSong RenderSong(const Score& score, const Performance& p, const RenderSettings& s) {
    // Quiets FluidSynth's warnings, info and debug output for the whole process; its errors are
    // still logged.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    // Rounded up to whole blocks, which renderTo relies on: 1.0 s at 44100 Hz becomes 690 blocks
    // or 44160 frames.
    const size_t frames =
        (static_cast<size_t>(std::ceil(p.length * s.sampleRate)) + kBlock - 1) / kBlock * kBlock;
    const Samples inst = RenderStem(p, Stem::Inst, s, frames);
    const Samples voices = RenderStem(p, Stem::Voices, s, frames);
    const Measure li = Measured(inst, s.sampleRate, false);
    const Measure lv = Measured(voices, s.sampleRate, false);
    // A silent stem measures minus infinity, and the gains below would be infinite or undefined.
    if (!std::isfinite(li.lufs) || !std::isfinite(lv.lufs))
        throw std::runtime_error(fmt::format("{}: a stem is silent", score.file));
    // Puts the voices `balance` dB above the instrumental. With the instrumental at -20, a balance
    // of 2 and voices at -26, they are raised by 8 dB, a factor of about 2.5.
    const double voiceGain = DbToGain(li.lufs + score.balance - lv.lufs);
    Samples balanced = voices;
    for (float& v : balanced)
        v = static_cast<float>(v * voiceGain);
    const Measure lm = Measured(Mix(inst, balanced), s.sampleRate, false);
    double gainDb = s.targetLufs - lm.lufs;

    RenderedSong out;
    out.seconds = static_cast<double>(frames) / s.sampleRate;
    // The limiter lowers loudness, the codec raises peaks: a few rounds settle both.
    double ceiling = s.ceilingDbtp - 0.9;
    for (int round = 0; round < 6; ++round) {
        const float g = static_cast<float>(DbToGain(gainDb));
        // Each round starts again from the unlimited stems, so limiting never piles up over
        // rounds.
        Samples a = inst, b = balanced;
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] *= g;
            b[i] *= g;
        }
        // One gain curve serves both stems, so limiting leaves the balance between them unchanged
        // at every moment.
        std::vector<float> limit = LimiterGain(a, b, DbToGain(ceiling), s.sampleRate);
        float deepest = 1;
        for (size_t i = 0; i < limit.size(); ++i) {
            for (size_t c = 0; c < 2; ++c) {
                a[2 * i + c] *= limit[i];
                b[2 * i + c] *= limit[i];
            }
            deepest = std::min(deepest, limit[i]);
        }
        const Measure mixed = Measured(Mix(a, b), s.sampleRate, false);
        // Corrects loudness before spending time on encoding: a mix at -14.8 against -14 adds 0.8
        // dB to the next round. The last round encodes regardless, so there is always a result to
        // judge below.
        if (std::abs(mixed.lufs - s.targetLufs) > 0.3 && round < 5) {
            gainDb += s.targetLufs - mixed.lufs;
            continue;
        }
        out.instOgg = engine::EncodeOggVorbis(a, 2, s.sampleRate, s.quality);
        out.voicesOgg = engine::EncodeOggVorbis(b, 2, s.sampleRate, s.voicesQuality);
        if (out.instOgg.empty() || out.voicesOgg.empty())
            throw std::runtime_error("Vorbis encoding failed");
        const Samples da = Decode(out.instOgg), db = Decode(out.voicesOgg);
        // Mix walks both buffers by the first one's length, so they must match.
        if (da.size() != db.size())
            throw std::runtime_error("the encoded stems differ in length");
        const Measure ma = Measured(da, s.sampleRate, true), mb = Measured(db, s.sampleRate, true),
                      mm = Measured(Mix(da, db), s.sampleRate, true);
        out.loudness = {ma.lufs, mb.lufs, mm.lufs,
                        std::max({ma.truePeak, mb.truePeak, mm.truePeak}),
                        -20 * std::log10(std::max(deepest, 1e-6f))};
        if (out.loudness.truePeak < s.ceilingDbtp)
            break;
        // Lowers the limiter by the overshoot plus 0.2 dB of margin. A peak of -0.7 against a
        // limit of -1.0 takes 0.5 dB off the ceiling; the next round then checks loudness again,
        // since deeper limiting costs some.
        ceiling -= out.loudness.truePeak - s.ceilingDbtp + 0.2;
    }
    const Loudness& l = out.loudness;
    // The accepted loudness error of 1 dB is wider than the 0.3 the rounds aim for, so a song that
    // only nearly settles still passes. The peak limit has no such tolerance.
    if (std::abs(l.mix - s.targetLufs) > 1.0 || !(l.truePeak < s.ceilingDbtp))
        throw std::runtime_error(
            fmt::format("{}: the stems reach {:.1f} LUFS at {:.1f} dBTP; the target is {:.1f} LUFS "
                        "under {:.1f} "
                        "dBTP (the score is too dynamic to limit: lower its loudest tracks)",
                        score.file, l.mix, l.truePeak, s.targetLufs, s.ceilingDbtp));
    return out;
}

}  // namespace songbuild
