// Sprites and atlases from the content pack, by the same rules on every backend; the backend
// gives the picture decoder.
#include "platform/render/SpriteAssets.h"

#include "platform/engine/Asset.h"
#include "platform/engine/FileRead.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

#include <nlohmann/json.hpp>

#include <cerrno>

namespace engine {
namespace {

// A settings file beside a picture, or an atlas: empty when there is none (the defaults apply)
// and, when there is one that cannot be read, empty and an error line.
std::string ReadSettingsFile(const std::filesystem::path& file, std::string_view what) {
    FileText read = ReadFileCapped(file, kMaxSpriteSettingsBytes, what);
    if (!read.ok() && read.systemError != ENOENT)
        Log::Error("{}", read.error);
    return std::move(read.text);
}

Vector2 ReadPair(const nlohmann::json& j, const char* key, Vector2 fallback) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number())
        return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

// Content names atlas entries; the same rules as the resource loader keep them inside the pack.
bool SafeContentPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        std::string_view part =
            path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::shared_ptr<Texture> SpriteAssets::LoadTexture(const std::filesystem::path& file,
                                                   PictureDecoder decode) {
    FileText read = ReadFileCapped(file, kMaxPictureBytes, "a picture");
    if (!read.ok()) {
        Log::Error("{}", read.error);
        return nullptr;
    }
    const std::string& bytes = read.text;
    return decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                  file.stem().string());
}

std::shared_ptr<Sprite> SpriteAssets::MakeSprite(std::shared_ptr<Texture> texture,
                                                 std::string_view sidecar,
                                                 const std::string& name) {
    if (!texture)
        return nullptr;
    Vector2 pivot{0.5f, 0.5f};
    float ppu = 100;
    if (!sidecar.empty()) {
        auto j = nlohmann::json::parse(sidecar, nullptr, false);
        if (j.is_object()) {
            pivot = ReadPair(j, "pivot", pivot);
            if (auto it = j.find("pixelsPerUnit");
                it != j.end() && it->is_number() && it->get<float>() > 0)
                ppu = it->get<float>();
        } else {
            Log::Warning("Sprite settings of {} are not a JSON object; using defaults", name);
        }
    }
    return Sprite::Create(std::move(texture), pivot, ppu, name);
}

std::shared_ptr<Sprite> SpriteAssets::LoadSprite(const std::filesystem::path& file,
                                                 PictureDecoder decode) {
    std::filesystem::path side = file;
    side.replace_extension(".sprite.json");
    return MakeSprite(LoadTexture(file, decode), ReadSettingsFile(side, "sprite settings"),
                      file.stem().string());
}

std::map<std::string, std::shared_ptr<Sprite>> SpriteAssets::LoadAtlas(
    const std::filesystem::path& file, PictureDecoder decode) {
    std::map<std::string, std::shared_ptr<Sprite>> out;
    auto j = nlohmann::json::parse(ReadSettingsFile(file, "an atlas"), nullptr, false);
    if (!j.is_object() || !j.contains("image") || !j["image"].is_string() ||
        !j.contains("sprites") || !j["sprites"].is_array()) {
        Log::Error("Atlas {} needs \"image\" and a \"sprites\" list", file.string());
        return out;
    }
    std::string image = j["image"].get<std::string>();
    if (!SafeContentPath(image) || image.find('/') != std::string::npos) {
        Log::Error("Atlas {}: the picture must lie beside it, not at {}", file.string(), image);
        return out;
    }
    auto texture = LoadTexture(file.parent_path() / image, decode);
    if (!texture)
        return out;
    float ppu = j.value("pixelsPerUnit", 100.0f);
    if (!(ppu > 0))
        ppu = 100;
    Vector2 pivot = ReadPair(j, "pivot", {0.5f, 0.5f});
    for (const auto& e : j["sprites"]) {
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string() ||
            !e.contains("rect") || !e["rect"].is_array() || e["rect"].size() != 4) {
            Log::Warning("Atlas {}: an entry without a name or a four-number rect is skipped",
                         file.string());
            continue;
        }
        const auto& r = e["rect"];
        if (!r[0].is_number() || !r[1].is_number() || !r[2].is_number() || !r[3].is_number())
            continue;
        std::string name = e["name"].get<std::string>();
        out[name] = std::make_shared<Sprite>(
            texture,
            Rect{r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()},
            ReadPair(e, "pivot", pivot), ppu, name);
    }
    return out;
}

void SpriteAssets::RegisterSpriteLoader(PictureDecoder decode) {
    Resources::RegisterLoader<Sprite>(
        AssetKind::Sprite, {".png"}, [decode](const AssetFile& f) -> std::shared_ptr<Sprite> {
            auto bytes = f.ReadBytes();
            if (!bytes)
                return nullptr;
            auto texture = decode(*bytes, f.path);
            std::filesystem::path side = f.file;
            side.replace_extension(".sprite.json");
            return MakeSprite(std::move(texture), ReadSettingsFile(side, "sprite settings"),
                              f.file.stem().string());
        });
    // Asset fields naming an atlas entry ("sprites/demo/dancer#idle_0") find it here; every other
    // path goes to the resource loader as before.
    SetAssetResolver(
        [decode](std::type_index type, const std::string& path) -> std::shared_ptr<void> {
            if (type == std::type_index(typeid(Sprite)) && path.find('#') != std::string::npos)
                return FindSprite(path, decode);
            return Resources::LoadOfType(type, path);
        });
}

std::shared_ptr<Sprite> SpriteAssets::FindSprite(const std::string& path, PictureDecoder decode) {
    size_t hash = path.find('#');
    if (hash == std::string::npos)
        return Resources::Load<Sprite>(path);
    std::string atlas = path.substr(0, hash);
    std::string entry = path.substr(hash + 1);
    if (!SafeContentPath(atlas)) {
        Log::Error("Sprite path {} is refused: it leaves the content folder", path);
        return nullptr;
    }
    // Atlases stay loaded once asked for; a pack holds a handful.
    static std::map<std::string, std::map<std::string, std::shared_ptr<Sprite>>> atlases;
    auto it = atlases.find(atlas);
    if (it == atlases.end())
        it = atlases.emplace(atlas, LoadAtlas(Resources::Root() / (atlas + ".atlas.json"), decode))
                 .first;
    auto s = it->second.find(entry);
    if (s == it->second.end()) {
        Log::Warning("Atlas {} has no sprite {}", atlas, entry);
        return nullptr;
    }
    return s->second;
}

}  // namespace engine
