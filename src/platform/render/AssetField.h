// An asset reference field that game code may also point at an asset it made or loaded itself.
// Files and the cloner see it as the plain Asset<T> it is (list it with AsAsset).
#pragma once

#include "platform/engine/Asset.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace engine {

template <class T>
class AssetField : public Asset<T> {
  public:
    AssetField() = default;
    explicit AssetField(std::string path, std::shared_ptr<T> loaded = {})
        : Asset<T>(std::move(path), std::move(loaded)) {}
    // Implicit, so that game code hands a loaded asset (or none) to the field as it would to a
    // pointer. An asset made in code has no resource path: a file written from it names none.
    AssetField(std::shared_ptr<T> loaded) : Asset<T>({}, std::move(loaded)) {}
    AssetField(std::nullptr_t) {}

    AssetField& operator=(std::shared_ptr<T> loaded) {
        this->path.clear();
        this->SetLoaded(std::move(loaded));
        return *this;
    }
    AssetField& operator=(std::nullptr_t) {
        this->Reset();
        return *this;
    }

    T& operator*() const { return *this->get(); }
    bool operator==(const AssetField& other) const { return this->get() == other.get(); }
    bool operator==(const std::shared_ptr<T>& other) const { return this->get() == other.get(); }
    bool operator==(std::nullptr_t) const { return this->get() == nullptr; }

    // The field as a fields() list must name it: the engine describes Asset<T>, not this class.
    Asset<T>& AsAsset() {
        static_assert(sizeof(AssetField) == sizeof(Asset<T>), "the cloner copies only the Asset");
        return *this;
    }
};

}  // namespace engine
