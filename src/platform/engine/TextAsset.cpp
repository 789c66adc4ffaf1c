// Text assets: read whole from the content pack.
#include "platform/engine/TextAsset.h"

#include "platform/engine/Resources.h"

#include <filesystem>
#include <utility>

namespace engine {

namespace {
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
}

TextAsset::TextAsset(std::string name, std::string data)
    : name_(std::move(name)), data_(std::move(data)) {}

std::shared_ptr<TextAsset> TextAsset::Load(const AssetFile& file) {
    auto bytes = file.ReadBytes();
    if (!bytes)
        return nullptr;
    std::string data(bytes->begin(), bytes->end());
    // Named after the path asked for, not the file: a link may point at a file of another name.
    return std::make_shared<TextAsset>(std::filesystem::path(file.path).filename().string(),
                                       std::move(data));
}

std::string_view TextAsset::text() const {
    std::string_view t = data_;
    if (t.starts_with(kUtf8Bom))
        t.remove_prefix(kUtf8Bom.size());
    return t;
}

std::span<const uint8_t> TextAsset::bytes() const {
    return {reinterpret_cast<const uint8_t*>(data_.data()), data_.size()};
}

}  // namespace engine
