// Streams Ogg Vorbis through stb_vorbis, from a file or from bytes in memory.
#pragma once

#include "platform/audio/AudioDecoder.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct stb_vorbis;

namespace engine {

class OggDecoder final : public AudioDecoder {
  public:
    // Null (with the reason in `error`) when the data is not an Ogg Vorbis stream.
    static std::unique_ptr<OggDecoder> OpenFile(const std::filesystem::path& path,
                                                std::string* error = nullptr);
    static std::unique_ptr<OggDecoder> OpenMemory(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                  std::string* error = nullptr);
    ~OggDecoder() override;
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // The length in frames: the position of the last intact page (complete, with a good
    // checksum), found by scanning back from the end. A cut or damaged tail thus shortens the
    // length to what can still be decoded. -1 when no intact page with a position exists.
    static int64_t MeasureLength(std::span<const uint8_t> bytes);
    // Checks the headers before stb_vorbis sees them: it trusts the comment header's lengths
    // (near 2^32 they make it write outside its memory) and overflows its int arithmetic on
    // codebooks with absurd dimensions.
    static bool CheckHeaders(std::span<const uint8_t> bytes, std::string& error);
    static bool CheckFileHeaders(const std::filesystem::path& path, std::string& error);
    static int64_t MeasureFileLength(const std::filesystem::path& path);

    size_t Read(float* out, size_t frames) override;
    bool Seek(int64_t frame) override;
    bool failed() const override { return failed_; }

  private:
    OggDecoder(stb_vorbis* vorbis, std::unique_ptr<char[]> arena,
               std::shared_ptr<const std::vector<uint8_t>> bytes);

    stb_vorbis* vorbis_ = nullptr;
    // All of stb_vorbis's memory comes from here: damaged headers can ask for gigabytes, and
    // must get "out of memory" instead of taking them.
    std::unique_ptr<char[]> arena_;
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    int channels_ = 0;
    int mixChannels_ = 1;
    int frequency_ = 0;
    bool failed_ = false;
};

}  // namespace engine
