// The resource loader: assets found by extension-less path inside the content folder, loaded by
// the loader registered for their kind, cached and shared until nobody holds them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

enum class AssetKind { TextAsset, Sprite, AudioClip, Prefab, Font };

// "text asset", "sprite", ... as log lines and content authors say it.
std::string_view AssetKindName(AssetKind kind);
// The largest file an asset of this kind is read from (platform/files.h has the figures).
size_t AssetFileCap(AssetKind kind);

// What a loader is handed: the file that was found for a resource path.
struct AssetFile {
    std::string path;            // the resource path asked for, e.g. "songs/tamberlo/Inst"
    std::filesystem::path file;  // the file found for it, canonical and inside the content folder
    std::string extension;       // the registered extension that matched, e.g. ".ogg"
    AssetKind kind = AssetKind::TextAsset;

    // The whole file; none (and an error line in the log naming the file) when it cannot be
    // read or is larger than any file of its kind may be (AssetFileCap).
    std::optional<std::vector<uint8_t>> ReadBytes() const;
};

class Resources {
  public:
    // Each backend registers the loader of its kind once at start-up, for the asset type it
    // produces. The extensions are tried in the order given ("songs/x/Inst" → ".ogg", ".wav").
    // The loader returns null when the file is not a valid asset (it should log why). Registering
    // a kind again replaces its loader and drops that kind's cached assets. Text assets are
    // built in.
    template <class T>
    static void RegisterLoader(AssetKind kind, std::vector<std::string> extensions,
                               std::function<std::shared_ptr<T>(const AssetFile&)> load) {
        RegisterErased(kind, typeid(T), std::move(extensions),
                       [load = std::move(load)](const AssetFile& f) -> std::shared_ptr<void> {
                           return load(f);
                       });
    }
    static void UnregisterLoader(AssetKind kind);

    // The asset of T's kind at `path` (relative to the content folder, without extension), shared
    // with every other holder. Null when there is none, when its file is not a valid asset, or
    // when the path is refused (absolute, with "..", or reaching outside the content folder
    // through a link); each such path is logged once.
    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        return std::static_pointer_cast<T>(LoadOfType(typeid(T), path));
    }

    // The same for a type known only at run time (scene and prefab files resolving their asset
    // fields); the result points to an asset of that type.
    static std::shared_ptr<void> LoadOfType(std::type_index type, std::string_view path);

    // True when a file for T's kind exists at `path` inside the content folder. Loads nothing
    // and logs nothing.
    template <class T>
    static bool Exists(std::string_view path) {
        return ExistsErased(typeid(T), path);
    }

    // Drops every cached asset that nobody else holds; returns how many were dropped.
    static size_t UnloadUnused();

    // The content folder: the contentDir setting when set (a player or developer pointing the
    // game at another pack wins over the app's choice), else the folder given to SetRoot, else
    // "content" in the working folder.
    static std::filesystem::path Root();
    // Changing the folder empties the cache; assets already handed out stay valid. An empty path
    // goes back to the default.
    static void SetRoot(const std::filesystem::path& root);

  private:
    using ErasedLoader = std::function<std::shared_ptr<void>(const AssetFile&)>;
    static void RegisterErased(AssetKind kind, std::type_index type,
                               std::vector<std::string> extensions, ErasedLoader load);
    static bool ExistsErased(std::type_index type, std::string_view path);
};

}  // namespace engine
