// An audio clip: sample data loaded from an OGG Vorbis or WAV file or from memory. WAV clips hold
// their samples decoded; OGG clips keep the compressed data and stream it while they play.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioDecoder;

class AudioClip {
  public:
    enum class Format { Wav, OggVorbis };

    // Reads the file's header (and, for WAV, its samples). Returns null and logs an error when
    // the file is missing or is not a clip this game can play.
    static std::shared_ptr<AudioClip> Load(const std::filesystem::path& path);
    // The same from bytes already in memory (a content pack entry, a test fixture).
    static std::shared_ptr<AudioClip> LoadFromMemory(std::vector<uint8_t> bytes,
                                                     std::string name = "");
    // A clip from samples made in code: interleaved, 1 or 2 channels.
    static std::shared_ptr<AudioClip> FromSamples(std::vector<float> interleaved, int channels,
                                                  int frequency, std::string name = "");
    // Makes clips the resource loader's "audio clip" kind (".ogg", then ".wav"), so stems and
    // scene fields load by path. The first audio system made registers it; call it directly to
    // load clips without one, or to put it back after a test replaced it.
    static void RegisterLoader();

    const std::string& name() const { return name_; }
    Format format() const { return format_; }
    // Length in seconds.
    double length() const { return frequency_ > 0 ? double(samples_) / frequency_ : 0.0; }
    // Length in frames (samples per channel).
    int64_t samples() const { return samples_; }
    int frequency() const { return frequency_; }
    int channels() const { return channels_; }
    // True when the clip streams through a decoder while it plays.
    bool streamed() const { return format_ == Format::OggVorbis; }

    // The mixer plays at most two channels: a mono clip stays mono, wider clips keep their first
    // two channels.
    int mixChannels() const { return channels_ >= 2 ? 2 : 1; }
    // Decoded samples of a resident clip (mixChannels() interleaved); may hold fewer frames than
    // samples() when the file was cut short: the rest plays as silence.
    const std::vector<float>& residentSamples() const { return resident_; }
    // A fresh decoder at frame 0 for a streamed clip; null when the data cannot be opened.
    std::unique_ptr<AudioDecoder> OpenDecoder() const;
    // Logs a warning about damaged data the first time only, so a broken clip that loops or is
    // played by many sources does not flood the log. Safe from any thread.
    void ReportBadData(std::string_view what) const;

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

  private:
    AudioClip() = default;
    static std::shared_ptr<AudioClip> FromBytes(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                std::filesystem::path path, std::string name);

    std::string name_;
    Format format_ = Format::Wav;
    int64_t samples_ = 0;
    int frequency_ = 0;
    int channels_ = 0;
    std::vector<float> resident_;
    // A streamed clip reads from its file on every play, or from these bytes when it came from
    // memory.
    std::filesystem::path path_;
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    mutable std::atomic<bool> reportedBadData_{false};
};

}  // namespace engine
