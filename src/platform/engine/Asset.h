// An asset reference as fields hold it: the resource path content names, plus the asset loaded for
// it through the resolver that the resource loader installs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

namespace engine {

// Loads the asset of class `type` (Sprite, AudioClip, TextAsset, Prefab, Font, ...) at an
// extension-less resource path; null when there is none.
using AssetResolver =
    std::function<std::shared_ptr<void>(std::type_index type, const std::string& path)>;

// The resource loader is the default; an empty resolver loads nothing.
void SetAssetResolver(AssetResolver resolver);
bool HasAssetResolver();
// Through the installed resolver; null without one, or for an empty path.
std::shared_ptr<void> ResolveAsset(std::type_index type, const std::string& path);

template <class T>
class Asset {
  public:
    Asset() = default;
    explicit Asset(std::string p, std::shared_ptr<T> loaded = {})
        : path(std::move(p)), loaded_(std::move(loaded)) {}

    // The resource path ("chars/dad/dad"); empty for none.
    std::string path;

    T* get() const { return loaded_.get(); }
    T* operator->() const { return loaded_.get(); }
    const std::shared_ptr<T>& shared() const { return loaded_; }
    explicit operator bool() const { return static_cast<bool>(loaded_); }

    // Loads `path` when nothing is loaded yet; the loaded asset (null when missing).
    const std::shared_ptr<T>& Resolve() {
        if (!loaded_ && !path.empty())
            loaded_ = std::static_pointer_cast<T>(ResolveAsset(typeid(T), path));
        return loaded_;
    }
    void SetLoaded(std::shared_ptr<T> loaded) { loaded_ = std::move(loaded); }
    void Reset() {
        path.clear();
        loaded_.reset();
    }

  private:
    std::shared_ptr<T> loaded_;
};

}  // namespace engine
