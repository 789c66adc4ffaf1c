// A font file of the content pack, held in memory; the backend rasterises text with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Font {
  public:
    Font(std::string name, std::vector<uint8_t> bytes);
    // Null (with a log line) when the file cannot be read.
    static std::shared_ptr<Font> FromFile(const std::string& file);

    const std::string& name() const { return name_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    uint64_t id() const { return id_; }

  private:
    std::string name_;
    std::vector<uint8_t> bytes_;
    uint64_t id_;
};

}  // namespace engine
