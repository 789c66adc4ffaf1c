// Rendering a performance into the song's two stems: General MIDI instruments from a SoundFont
// through FluidSynth, the lead balanced over the instrumental, the mix brought to the loudness
// target under a true-peak ceiling, both stems encoded as OGG Vorbis and measured again.
#pragma once

#include "Arrange.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace songbuild {

struct RenderSettings {
    std::filesystem::path soundfont;
    int sampleRate = 44100;
    double targetLufs = -14.0;   // integrated loudness of both stems played together
    double ceilingDbtp = -1.0;   // true peak of either stem and of the mix stays under this
    float quality = 0.3f;        // Vorbis quality of the instrumental
    float voicesQuality = 0.2f;  // a single line needs fewer bits
};

struct Loudness {
    double inst = 0, voices = 0, mix = 0;  // LUFS
    double truePeak = 0;                   // dBTP, the highest of the stems and the mix
    double limited = 0;                    // dB the limiter took off at most
};

struct RenderedSong {
    std::vector<uint8_t> instOgg;
    std::vector<uint8_t> voicesOgg;
    Loudness loudness;  // measured on the encoded stems, decoded again
    double seconds = 0;
};

// Throws std::runtime_error when the SoundFont cannot be loaded, encoding fails, or the stems
// miss the loudness target or the peak ceiling.
RenderedSong RenderSong(const Score& score, const Performance& performance,
                        const RenderSettings& settings);

}  // namespace songbuild
