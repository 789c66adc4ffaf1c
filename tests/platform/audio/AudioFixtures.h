// Sounds made at test time: sine tones and constant levels as samples, WAV and OGG bytes and
// files, and a virtual audio system that tests advance by hand.
#pragma once

#include "platform/audio.h"
#include "platform/audio/AudioEncode.h"
#include "platform/audio/VirtualAudioDevice.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace audiotest {

inline std::vector<float> Tone(double hz, double seconds, int rate, int channels = 1,
                               float amplitude = 0.5f) {
    const size_t frames = size_t(std::llround(seconds * rate));
    std::vector<float> out(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        float v = amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
        for (int c = 0; c < channels; ++c) {
            // The right channel is inverted so that tests can tell the channels apart.
            out[i * size_t(channels) + size_t(c)] = c == 0 ? v : -v;
        }
    }
    return out;
}

inline std::vector<float> Level(float value, double seconds, int rate) {
    return std::vector<float>(size_t(std::llround(seconds * rate)), value);
}

inline std::filesystem::path TempDir() {
    const char* data = std::getenv("GAME_DATA_DIR");
    std::filesystem::path dir =
        std::filesystem::path(data ? data : std::filesystem::temp_directory_path().string()) /
        "audio-tests";
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::filesystem::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path = TempDir() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// The error between a decoded clip and the tone it was encoded from, as a fraction of the
// tone's energy; Vorbis at default quality stays well under 1 %.
inline double RelativeError(const std::vector<float>& got, const std::vector<float>& want) {
    double err = 0, energy = 0;
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
        err += (got[i] - want[i]) * (got[i] - want[i]);
        energy += want[i] * want[i];
    }
    return energy > 0 ? err / energy : 1.0;
}

struct VirtualAudio {
    explicit VirtualAudio(engine::AudioSettings settings = {})
        : system(engine::AudioSystem::CreateVirtual(settings)) {}
    // Advances in whole frames of 1/60 s, as the frame loop does.
    void Seconds(double seconds, double frame = 1.0 / 60.0) {
        long frames = std::lround(seconds / frame);
        for (long i = 0; i < frames; ++i) {
            system->Advance(frame);
        }
    }
    engine::VirtualAudioDevice& device() { return *system->virtualDevice(); }
    std::unique_ptr<engine::AudioSystem> system;
};

}  // namespace audiotest
