// Font files held in memory.
#include "platform/ui/Font.h"

#include "platform/engine/FileRead.h"
#include "platform/engine/Log.h"

#include <atomic>
#include <filesystem>

namespace engine {
namespace {
// Loads a whole font file into memory and gives each Font built from bytes a fresh id from this
// shared counter, starting at 1. The atomic increment keeps ids distinct even when fonts are built
// on several threads.
std::atomic<uint64_t> g_nextFontId{1};
}

Font::Font(std::string name, std::vector<uint8_t> bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)), id_(g_nextFontId++) {}

std::shared_ptr<Font> Font::FromFile(const std::string& file) {
    FileText read = ReadFileCapped(file, kMaxFontBytes, "a font");
    if (!read.ok()) {
        Log::Error("Font: {}", read.error);
        return nullptr;
    }
    // An empty file can be read without an error, so it needs its own check before a Font is made.
    if (read.text.empty()) {
        Log::Error("Font file {} is empty", file);
        return nullptr;
    }
    std::vector<uint8_t> bytes(read.text.begin(), read.text.end());
    return std::make_shared<Font>(std::filesystem::path(file).stem().string(), std::move(bytes));
}

}  // namespace engine
