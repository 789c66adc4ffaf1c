// Reads RIFF WAVE data (integer PCM of 8 to 32 bits, 32- and 64-bit float, plain or extensible
// headers) into float samples for the mixer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

class WavReader {
  public:
    struct Result {
        int channels = 0;
        int frequency = 0;
        // Frames the header announces; the clip keeps this length even when the data is short.
        int64_t frames = 0;
        // Up to two channels interleaved, as many frames as the data really holds.
        std::vector<float> samples;
        // Set when the data chunk is shorter than announced or its last frame is cut.
        bool truncated = false;
    };

    static bool LooksLikeWav(std::span<const uint8_t> bytes);
    // False with the reason in `error` when the header is unusable.
    static bool Read(std::span<const uint8_t> bytes, Result& out, std::string& error);
};

}  // namespace engine
