// A text asset: a chart, a catalogue or any other text or binary file of the content pack, held
// whole in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine {

struct AssetFile;

class TextAsset {
  public:
    // The file's last path component without extension ("tamberlo_output").
    TextAsset(std::string name, std::string data);

    // Reads the file; null (with a log line) when it cannot be read.
    static std::shared_ptr<TextAsset> Load(const AssetFile& file);

    const std::string& name() const { return name_; }
    // The contents as text: a UTF-8 byte-order mark that some editors write is left out, so that
    // parsers see the first real character.
    std::string_view text() const;
    // The contents exactly as stored, mark included.
    std::span<const uint8_t> bytes() const;

  private:
    std::string name_;
    std::string data_;
};

}  // namespace engine
