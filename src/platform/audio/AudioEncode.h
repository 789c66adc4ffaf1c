// Writing clips: 16-bit PCM WAV and Ogg Vorbis bytes from float samples. Tests, benchmarks and
// content tools synthesise their sounds with these; the game itself only reads clips.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// `interleaved` holds frames × channels samples in -1..1.
std::vector<uint8_t> EncodeWav16(std::span<const float> interleaved, int channels, int frequency);
// Quality from -0.1 (smallest) to 1.0 (best); empty on failure.
std::vector<uint8_t> EncodeOggVorbis(std::span<const float> interleaved, int channels,
                                     int frequency, float quality = 0.4f);

}  // namespace engine
