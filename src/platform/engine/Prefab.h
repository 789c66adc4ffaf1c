// A prefab: a template object tree read from a prefab file, checked once and built afresh by each
// Instantiate. Nothing of it lives in a scene until it is instantiated.
#pragma once

#include "platform/engine/Asset.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneFile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Prefab {
  public:
    // Null when the text is not a good prefab file ({"root": {...}}); the reason goes to `error`,
    // or to the log when no `error` is given.
    static std::shared_ptr<Prefab> Parse(std::string_view text, std::string fileName,
                                         std::string* error = nullptr);
    static std::shared_ptr<Prefab> LoadFile(const std::filesystem::path& file,
                                            std::string* error = nullptr);

    // Resources::Load<Prefab>("chars/dad/dad") reads "chars/dad/dad.prefab.json" through this
    // loader, which the resource loader has built in (RegisterLoader puts it back after a test
    // replaced it). Component types must be registered before a prefab is loaded, since loading
    // checks the whole file.
    static std::shared_ptr<Prefab> Load(const AssetFile& file);
    static void RegisterLoader();

    const std::string& fileName() const { return document_->fileName(); }

    // A new copy of the template under `parent` (with the template's local placement), its
    // fields set before any of it wakes.
    GameObject* Instantiate(Engine& engine, Transform* parent = nullptr) const;

  private:
    // A checked document becomes a prefab when it holds one root object.
    static std::shared_ptr<Prefab> FromDocument(std::shared_ptr<const SceneDocument> doc,
                                                const std::string& fileName, std::string message,
                                                std::string* error);
    explicit Prefab(std::shared_ptr<const SceneDocument> document)
        : document_(std::move(document)) {}
    std::shared_ptr<const SceneDocument> document_;
};

// In the parent's engine, or the current one without a parent; null (logged) for no prefab.
GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
GameObject* Instantiate(const std::shared_ptr<Prefab>& prefab, Transform* parent = nullptr);
GameObject* Instantiate(const Asset<Prefab>& prefab, Transform* parent = nullptr);

}  // namespace engine
