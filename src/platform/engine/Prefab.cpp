// Prefab files and their instantiation.
#include "platform/engine/Prefab.h"

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

namespace engine {

std::shared_ptr<Prefab> Prefab::Parse(std::string_view text, std::string fileName,
                                      std::string* error) {
    // The message is collected locally, so that FromDocument alone decides whether it goes to the
    // caller or to the log.
    std::string message;
    auto doc = SceneDocument::Parse(text, fileName, &message);
    return FromDocument(std::move(doc), fileName, std::move(message), error);
}

std::shared_ptr<Prefab> Prefab::LoadFile(const std::filesystem::path& file, std::string* error) {
    std::string message;
    auto doc = SceneDocument::LoadFile(file, &message);
    return FromDocument(std::move(doc), file.string(), std::move(message), error);
}

// Shared end of Parse and LoadFile. A null doc means reading failed and message says why; a
// document that is not a prefab is turned into the same kind of failure, so one path below reports
// both and returns null.
std::shared_ptr<Prefab> Prefab::FromDocument(std::shared_ptr<const SceneDocument> doc,
                                             const std::string& fileName, std::string message,
                                             std::string* error) {
    if (doc && !doc->isPrefab()) {
        message = fileName + ": a prefab file holds one object under \"root\"";
        doc.reset();
    }
    if (!doc) {
        // A caller that passes error gets the text there and nothing is logged; without it the log
        // is the only report.
        if (error) {
            *error = message;
        } else {
            Log::Error("{}", message);
        }
        return nullptr;
    }
    return std::shared_ptr<Prefab>(new Prefab(std::move(doc)));
}

std::shared_ptr<Prefab> Prefab::Load(const AssetFile& file) {
    std::optional<std::vector<uint8_t>> bytes = file.ReadBytes();
    if (!bytes)
        return nullptr;
    // A view into bytes, with no copy, so it must not be used after this function returns.
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Skips the UTF-8 byte order mark some editors put at the start of a file, so the parser
    // begins at the JSON itself.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // No error pointer is passed, so a malformed file is logged under this name and gives null.
    return Parse(text, file.path + file.extension);
}

void Prefab::RegisterLoader() {
    Resources::RegisterLoader<Prefab>(AssetKind::Prefab, {".prefab.json"}, &Prefab::Load);
}

GameObject* Prefab::Instantiate(Engine& engine, Transform* parent) const {
    // A prefab holds a single root object, so the first entry is the whole instance; null means
    // nothing was built.
    std::vector<GameObject*> roots = document_->Build(engine, parent);
    return roots.empty() ? nullptr : roots.front();
}

GameObject* Instantiate(const Prefab& prefab, Transform* parent) {
    // The parent's engine is preferred, so the new object joins the same engine as its parent; the
    // current one is used only when there is no parent, and may be null.
    Engine* engine = parent ? &parent->gameObject()->engine() : Engine::Current();
    if (!engine) {
        Log::Error("Instantiate '{}': no engine is running", prefab.fileName());
        return nullptr;
    }
    return prefab.Instantiate(*engine, parent);
}

GameObject* Instantiate(const std::shared_ptr<Prefab>& prefab, Transform* parent) {
    if (!prefab) {
        Log::Error("Instantiate: the prefab is missing");
        return nullptr;
    }
    return Instantiate(*prefab, parent);
}

// Checked before the dereference below, and logged with the asset's path so the missing prefab can
// be found.
GameObject* Instantiate(const Asset<Prefab>& prefab, Transform* parent) {
    if (!prefab) {
        Log::Error("Instantiate: the prefab '{}' is missing", prefab.path);
        return nullptr;
    }
    return Instantiate(*prefab.get(), parent);
}

}  // namespace engine
