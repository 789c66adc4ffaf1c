// stem-synth: synthesises a song score into OGG Vorbis stems for the content pack.
//   stem-synth SCORE OUTDIR [STEM...]
// With STEM names given, the score must write exactly those stems, so the build rule that lists
// its outputs cannot go stale.
#include "Score.h"
#include "Synth.h"

#include "platform/audio/AudioEncode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void WriteAtomically(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    // A build stopped halfway must not leave a truncated stem that looks up to date.
    std::filesystem::path partial = file;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush())
            throw std::runtime_error(fmt::format("{}: cannot write the file", partial.string()));
    }
    std::filesystem::rename(partial, file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: stem-synth SCORE OUTDIR [STEM...]\n");
        return 2;
    }
    try {
        stemsynth::Song song = stemsynth::ReadSong(argv[1]);
        std::vector<std::string> expected(argv + 3, argv + argc);
        if (!expected.empty()) {
            std::vector<std::string> a = expected, b = song.stems;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (a != b)
                throw std::runtime_error(
                    fmt::format("{}: the score writes the stems {}, the build "
                                "expects {}",
                                argv[1], fmt::join(b, ", "), fmt::join(a, ", ")));
        }
        std::filesystem::path dir = argv[2];
        std::filesystem::create_directories(dir);
        for (const std::string& stem : song.stems) {
            std::vector<float> samples = stemsynth::RenderStem(song, stem);
            std::vector<uint8_t> ogg = engine::EncodeOggVorbis(samples, 2, song.sampleRate, 0.3f);
            if (ogg.empty())
                throw std::runtime_error(fmt::format("{}: encoding failed", stem));
            WriteAtomically(dir / (stem + ".ogg"), ogg);
            std::printf("stem-synth: %s.ogg, %.1f s at %.0f bpm, %zu bytes\n", stem.c_str(),
                        song.length, song.bpm, ogg.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stem-synth: %s\n", e.what());
        return 1;
    }
    return 0;
}
