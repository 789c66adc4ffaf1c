// Font files held in memory.
#include "platform/ui/Font.h"

#include "platform/engine/Log.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine {
namespace {
std::atomic<uint64_t> g_nextFontId{1};
}

Font::Font(std::string name, std::vector<uint8_t> bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)), id_(g_nextFontId++) {}

std::shared_ptr<Font> Font::FromFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::Error("Font file {} cannot be read", file);
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        Log::Error("Font file {} is empty", file);
        return nullptr;
    }
    return std::make_shared<Font>(std::filesystem::path(file).stem().string(), std::move(bytes));
}

}  // namespace engine
