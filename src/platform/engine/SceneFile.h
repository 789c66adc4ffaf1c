// Scene and prefab files: JSON documents of objects (name, tag, active flag, transform, children)
// and their components' fields, with references by an id local to the file and assets by
// resource path. A file is checked whole before anything is built, so a bad file builds nothing.
//
//   {"objects": [{"id": 1, "name": "Notes", "tag": "Untagged", "active": true,
//                 "transform": {"position": [0, 4, 0], "euler": [0, 0, 90], "scale": [1, 1, 1]},
//                 "components": [{"type": "NoteViewer", "id": 2, "enabled": true,
//                                 "fields": {"speed": 2, "target": {"ref": 7},
//                                            "sprite": "chars/dad/idle"}}],
//                 "children": [...]}]}
//
// A prefab file holds one object under "root" instead of the "objects" list.
#pragma once

#include "platform/engine/Engine.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneDocument {
  public:
    ~SceneDocument();
    SceneDocument(const SceneDocument&) = delete;
    SceneDocument& operator=(const SceneDocument&) = delete;

    // Parses and checks a document; null when it is bad, with "<file>: <where>: <why>" in
    // `error` (or in the log when no `error` is given). Component types must be registered.
    static std::shared_ptr<const SceneDocument> Parse(std::string_view text, std::string fileName,
                                                      std::string* error = nullptr);
    static std::shared_ptr<const SceneDocument> LoadFile(const std::filesystem::path& file,
                                                         std::string* error = nullptr);
    // The same, with the file's JSON passed through `edit` before it is checked (a player's
    // choices written into the scene: key bindings, sprites).
    using Edit = std::function<void(nlohmann::json& document)>;
    static std::shared_ptr<const SceneDocument> LoadFile(const std::filesystem::path& file,
                                                         std::string* error, const Edit& edit);

    // Creates the document's objects (under `parent` when given) in one construction scope, so
    // every object exists with its fields set before the first Awake. Returns the roots.
    std::vector<GameObject*> Build(Engine& engine, Transform* parent = nullptr) const;

    const std::string& fileName() const;
    bool isPrefab() const;
    size_t rootCount() const;

  private:
    struct Impl;
    SceneDocument();
    std::unique_ptr<Impl> impl_;
};

// Builds a scene file into the engine; false (logged) when the file is missing or bad.
bool LoadSceneFile(Engine& engine, const std::filesystem::path& file);
// Registers a scene whose builder loads the file each time the scene is loaded.
void RegisterSceneFile(Engine& engine, const std::string& sceneName, std::filesystem::path file);

}  // namespace engine
