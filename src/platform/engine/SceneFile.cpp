// Checking and building scene and prefab files: a first pass checks the whole document against
// throwaway components, a second builds the real objects and sets their fields.
#include "platform/engine/SceneFile.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/FileRead.h"
#include "platform/engine/JsonMapping.h"
#include "platform/engine/Log.h"

#include <fmt/format.h>

#include <iterator>
#include <map>
#include <sstream>

namespace engine {

using jsonmap::Json;

// The parsed JSON is kept for the document's whole life, because every Build walks it again and a
// walker keeps pointers into it while it runs.
struct SceneDocument::Impl {
    std::string fileName;
    Json document;
    bool prefab = false;
};

namespace {

// The keys allowed at each level. A key outside these lists fails the whole file, while an unknown
// name inside a component's "fields" gives only a warning (UnknownField).
constexpr std::string_view kObjectKeys[] = {"id",        "name",       "tag",     "active",
                                            "transform", "components", "children"};
constexpr std::string_view kComponentKeys[] = {"type", "id", "enabled", "fields"};
constexpr std::string_view kTransformKeys[] = {"position", "rotation", "euler", "scale"};

// Returns the first key of the object that is not in the list, or null when all are known. The
// pointer leads into the JSON object itself, so it is good only while that object lives.
template <size_t N>
const std::string* UnknownKey(const Json& object, const std::string_view (&known)[N]) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        for (std::string_view k : known)
            found = found || it.key() == k;
        if (!found)
            return &it.key();
    }
    return nullptr;
}

// What one id in the file stands for. The checking pass uses `probes` to test whether a reference
// would fit; the building pass uses `object` for an id on an object and `built` for an id on a
// component.
struct IdEntry {
    bool component = false;
    std::string where;
    // While checking: the throwaway components (one, or every one of the object).
    std::vector<Component*> probes;
    // While building.
    GameObject* object = nullptr;
    Component* built = nullptr;
};

// Walks a document; with an engine it builds, without one it only checks.
class Walker : public jsonmap::ReadContext {
  public:
    // Keeps a reference to the file name, so the string must outlive the walker. A null engine
    // selects the checking pass.
    Walker(const std::string& file, Engine* engine) : file_(file), engine_(engine) {}

    std::string error;
    std::vector<std::string> warnings;

    // Reads one object and, depth first, its components and children. Field values are only queued
    // here; Fields must run after the last ReadObject call. On the first problem it returns false
    // with `error` set, and whatever was already created in the engine stays there. `index` serves
    // only the messages.
    bool ReadObject(const Json& o, Transform* parent, const std::string& parentPath, size_t index,
                    GameObject** built) {
        if (!o.is_object())
            return Fail(fmt::format("{}[{}]", parentPath.empty() ? "objects" : parentPath, index),
                        fmt::format("expected an object, got {}", jsonmap::Describe(o)));
        std::string name = "GameObject";
        if (auto it = o.find("name"); it != o.end()) {
            if (!it->is_string())
                return Fail(fmt::format("object #{} under '{}'", index, parentPath),
                            "the name must be a string");
            name = it->get<std::string>();
        }
        // The path is the chain of names from the root: a child "Left" of "Stage" becomes
        // "Stage/Left". It is used only in messages, so siblings may share a name.
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        const std::string where = fmt::format("object '{}'", path);
        if (const std::string* key = UnknownKey(o, kObjectKeys))
            return Fail(where, fmt::format("unknown key '{}'", *key));

        GameObject* go = nullptr;
        if (engine_)
            go = engine_->CreateObject(name, parent);
        // Handed out before anything below can fail, so the caller learns of an object that was
        // created but not completed.
        if (built)
            *built = go;
        // This pointer is still used while components add ids of their own to the map. That works
        // because std::map never moves its elements on insertion.
        IdEntry* entry = nullptr;
        if (o.contains("id")) {
            entry = NewId(o["id"], where);
            if (!entry)
                return false;
            entry->where = where;
            entry->object = go;
        }
        if (auto it = o.find("tag"); it != o.end()) {
            if (!it->is_string())
                return Fail(where, "the tag must be a string");
            if (go)
                go->tag = it->get<std::string>();
        }
        if (auto it = o.find("active"); it != o.end()) {
            if (!it->is_boolean())
                return Fail(where, "'active' must be true or false");
            if (go && !it->get<bool>())
                go->SetActive(false);  // before its components, which then wake on activation
        }
        if (auto it = o.find("transform"); it != o.end() && !ReadTransform(*it, go, where))
            return false;
        if (auto it = o.find("components"); it != o.end()) {
            if (!it->is_array())
                return Fail(where, "'components' must be an array");
            for (size_t i = 0; i < it->size(); ++i) {
                if (!ReadComponent((*it)[i], go, path, i, entry))
                    return false;
            }
        }
        if (auto it = o.find("children"); it != o.end()) {
            if (!it->is_array())
                return Fail(where, "'children' must be an array");
            for (size_t i = 0; i < it->size(); ++i) {
                // When checking there is no parent transform, and nesting shows only in the path.
                // Children are not handed back, since Build returns roots alone.
                if (!ReadObject((*it)[i], go ? go->transform() : nullptr, path, i, nullptr))
                    return false;
            }
        }
        return true;
    }

    // Second pass: every id is known, so references may point anywhere in the file.
    bool Fields() {
        // When checking, the first bad field refuses the document. When building, a bad field is
        // logged and the next component still gets its values, so with an engine the result is
        // always true.
        for (const Pending& p : pending_) {
            // ReadRef, LoadAsset and UnknownField are called back from inside Read with just a
            // field path; `where_` tells the latter two which component that path belongs to.
            where_ = &p.where;
            std::string path;
            std::string message;
            if (!jsonmap::Read(*p.fields, p.type->Of(*p.component), *this, path, message)) {
                if (!engine_)
                    return Fail(p.where, message);
                Log::Error("{}: {}: {}", file_, p.where, message);
            }
        }
        where_ = nullptr;
        return true;
    }

    // Resolves a reference field. Null clears it, and otherwise the value must be exactly {"ref":
    // 12}: a second key or a number such as 12.0 is refused. When checking, it only tests whether
    // the target would fit; when building, it stores the real pointer.
    bool ReadRef(const Json& value, ValueRef field, const std::string& path,
                 std::string& message) override {
        const TypeInfo& t = *field.type;
        if (value.is_null()) {
            t.setRef(field.ptr, nullptr);
            return true;
        }
        auto ref = value.is_object() && value.size() == 1 ? value.find("ref") : value.end();
        if (ref == value.end() || !ref->is_number_integer())
            return jsonmap::Fail(
                message, path,
                fmt::format("expected {{\"ref\": id}} or null, got {}",
                            value.dump(-1, ' ', false, Json::error_handler_t::replace)));
        // Ids are stored as signed 64-bit numbers. Without this test 18446744073709551615 would
        // turn into -1 and could match an object whose id is -1.
        auto it = ref->is_number_unsigned() && ref->get<uint64_t>() > INT64_MAX
                      ? ids_.end()
                      : ids_.find(ref->get<int64_t>());
        if (it == ids_.end())
            return jsonmap::Fail(message, path,
                                 fmt::format("no object or component has id {}", ref->dump()));
        const IdEntry& e = it->second;
        if (!engine_) {
            // An object or transform field accepts any known id, since an id on a component can
            // stand for the object it sits on. A component field needs one probe that setRef
            // accepts: with an id on an object holding A and B, a field of type B is refused A,
            // then takes B, and the reference fits.
            bool fits = t.refTarget != RefTarget::Component;
            for (Component* probe : e.probes) {
                if (!fits && t.setRef(field.ptr, probe))
                    fits = true;
            }
            // The trial may have left a probe's pointer in the field; it is cleared again because
            // only the answer matters here.
            t.setRef(field.ptr, nullptr);
            if (!fits)
                return jsonmap::Fail(
                    message, path,
                    fmt::format("{} (id {}) is not of the field's component type{}", e.where,
                                ref->dump(), e.component ? "" : " and has none of it"));
            return true;
        }
        engine::Object* target = nullptr;
        // An id on an object lets the field's type pick what it wants from that object. An id on a
        // component gives its game object, its transform or the component itself, depending on the
        // field.
        if (!e.component) {
            target = t.refOn(e.object);
        } else if (t.refTarget == RefTarget::GameObject) {
            target = e.built->gameObject();
        } else if (t.refTarget == RefTarget::Transform) {
            target = e.built->transform();
        } else {
            target = e.built;
        }
        if (!target || !t.setRef(field.ptr, target))
            return jsonmap::Fail(message, path,
                                 fmt::format("{} is not of the field's type", e.where));
        return true;
    }

    void LoadAsset(ValueRef field, const std::string& path) override {
        if (!engine_)
            return;  // checking loads nothing
        jsonmap::ReadContext::LoadAsset(field, path);
        const TypeInfo& t = *field.type;
        // With no resolver installed the warning is left out. A missing asset is never an error:
        // the field keeps its path and the build goes on.
        if (!t.assetLoaded(field.ptr) && HasAssetResolver())
            Log::Warning("{}: {}, field '{}': no asset at '{}'", file_, where_ ? *where_ : "", path,
                         t.assetPath(field.ptr));
    }

    void UnknownField(const std::string& path) override {
        // Reported by the checking pass alone, so a prefab built a hundred times warns once. The
        // lines are collected and not logged at once, because Parse logs them only for a document
        // it accepts.
        if (!engine_)
            warnings.push_back(
                fmt::format("{}: {}: no field '{}' (ignored)", file_, where_ ? *where_ : "", path));
    }

  private:
    // Field values waiting for Fields. `fields` points into the JSON document and `component` to
    // an engine component or a probe, so both must stay in place until Fields has run.
    struct Pending {
        const Json* fields;
        Component* component;
        const ComponentType* type;
        std::string where;
    };

    // Always returns false, so that a caller can set the error and leave in one statement.
    bool Fail(const std::string& where, std::string_view what) {
        error = fmt::format("{}: {}: {}", file_, where, what);
        return false;
    }

    // Objects and components share one set of ids, and negative ones are allowed. Returns null
    // with the error set for a bad or repeated id. The caller must fill in `where` straight away,
    // since a later duplicate names the first user by it.
    IdEntry* NewId(const Json& id, const std::string& where) {
        if (!id.is_number_integer() ||
            (id.is_number_unsigned() && id.get<uint64_t>() > INT64_MAX)) {
            Fail(where, "the id must be an integer");
            return nullptr;
        }
        auto [it, added] = ids_.try_emplace(id.get<int64_t>());
        if (!added) {
            Fail(where, fmt::format("id {} is also used by {}", id.dump(), it->second.where));
            return nullptr;
        }
        return &it->second;
    }

    // Reads and checks all the values before touching the object, so a bad scale does not leave a
    // new position behind. An object without a "transform" key never gets here and keeps what it
    // was created with.
    bool ReadTransform(const Json& t, GameObject* go, const std::string& where) {
        if (!t.is_object())
            return Fail(where, "'transform' must be an object");
        if (const std::string* key = UnknownKey(t, kTransformKeys))
            return Fail(where, fmt::format("unknown transform key '{}'", *key));
        if (t.contains("rotation") && t.contains("euler"))
            return Fail(where, "the transform gives both 'rotation' and 'euler'");
        Vector3 position, euler, scale = Vector3::one();
        Quaternion rotation;
        std::string message;
        std::string path = "transform";
        jsonmap::ReadContext plain;
        // A missing key counts as success and leaves the variable at its starting value, so a
        // transform that gives only a position sets the scale to one.
        auto read = [&](const char* key, ValueRef v) {
            auto it = t.find(key);
            if (it == t.end())
                return true;
            path = std::string("transform.") + key;
            return jsonmap::Read(*it, v, plain, path, message);
        };
        if (!read("position", RefOf(position)) || !read("rotation", RefOf(rotation)) ||
            !read("euler", RefOf(euler)) || !read("scale", RefOf(scale)))
            return Fail(where, message);
        if (!go)
            return true;
        Transform* tr = go->transform();
        tr->SetLocalPosition(position);
        if (t.contains("euler")) {
            // "euler" wins when present; giving both forms was refused above. A rotation need not
            // have unit length: (0, 0, 0, 2) has a dot product of 4 and becomes (0, 0, 0, 1). All
            // zeros has no direction to normalize, so the object's rotation is left alone.
            tr->SetLocalEulerAngles(euler);
        } else if (Quaternion::Dot(rotation, rotation) > 0) {
            tr->SetLocalRotation(rotation.Normalized());
        }
        tr->SetLocalScale(scale);
        return true;
    }

    // Creates one component, real or probe, and queues its fields. `go` is non-null whenever there
    // is an engine. `objectEntry` is the entry of the owning object, or null when that object has
    // no id.
    bool ReadComponent(const Json& c, GameObject* go, const std::string& path, size_t index,
                       IdEntry* objectEntry) {
        // Until the type is known, the position in the array is the only way to name the component
        // in a message.
        std::string where = fmt::format("object '{}', component #{}", path, index);
        if (!c.is_object())
            return Fail(where, fmt::format("expected an object, got {}", jsonmap::Describe(c)));
        auto typeIt = c.find("type");
        if (typeIt == c.end() || !typeIt->is_string())
            return Fail(where, "the component needs a \"type\" string");
        const std::string& typeName = typeIt->get_ref<const std::string&>();
        where = fmt::format("object '{}', component '{}'", path, typeName);
        if (const std::string* key = UnknownKey(c, kComponentKeys))
            return Fail(where, fmt::format("unknown key '{}'", *key));
        const ComponentType* type = ComponentRegistry::Find(typeName);
        if (!type)
            return Fail(where, fmt::format("unknown component type '{}'", typeName));
        bool enabled = true;
        if (auto it = c.find("enabled"); it != c.end()) {
            if (!it->is_boolean())
                return Fail(where, "'enabled' must be true or false");
            enabled = it->get<bool>();
        }
        auto fieldsIt = c.find("fields");
        if (fieldsIt != c.end() && !fieldsIt->is_object())
            return Fail(where, "'fields' must be an object");

        Component* made = nullptr;
        if (engine_) {
            made = type->add(*go);
            made->SetEnabled(enabled);
        } else {
            // `probes_` owns the throwaway components. The raw pointers in the id entries and the
            // queue stay valid when the vector grows, since only the unique_ptrs move, and they
            // end with the walker.
            probes_.push_back(type->create());
            made = probes_.back().get();
            // Components without an id of their own are listed too, so a reference to the object
            // can be checked against everything on it.
            if (objectEntry)
                objectEntry->probes.push_back(made);
        }
        if (c.contains("id")) {
            IdEntry* entry = NewId(c["id"], where);
            if (!entry)
                return false;
            entry->component = true;
            entry->where = where;
            entry->built = made;
            if (!engine_)
                entry->probes.push_back(made);
        }
        // Setting fields waits until the whole file is walked, because a reference may name an id
        // that comes further down.
        if (fieldsIt != c.end())
            pending_.push_back({&*fieldsIt, made, type, where});
        return true;
    }

    const std::string& file_;
    Engine* engine_;
    std::map<int64_t, IdEntry> ids_;
    std::vector<Pending> pending_;
    std::vector<std::unique_ptr<engine::Component>> probes_;
    const std::string* where_ = nullptr;
};

// The message goes either to the caller's string or to the log, never to both.
bool Report(std::string message, std::string* error) {
    if (error) {
        *error = std::move(message);
    } else {
        Log::Error("{}", message);
    }
    return false;
}

}  // namespace

// Constructor and destructor are defined in this file because unique_ptr needs the complete Impl
// to delete it.
SceneDocument::SceneDocument() : impl_(std::make_unique<Impl>()) {}
SceneDocument::~SceneDocument() = default;

const std::string& SceneDocument::fileName() const {
    return impl_->fileName;
}
bool SceneDocument::isPrefab() const {
    return impl_->prefab;
}
size_t SceneDocument::rootCount() const {
    // The prefab test has to come first: a prefab has no "objects" key, and the non-const [] would
    // add one. A scene with an empty array has 0 roots.
    return impl_->prefab ? 1 : impl_->document["objects"].size();
}

// Parses the text and checks it completely without creating anything in an engine. The result is
// null after any error, and otherwise a document that Build can use repeatedly.
std::shared_ptr<const SceneDocument> SceneDocument::Parse(std::string_view text,
                                                          std::string fileName,
                                                          std::string* error) {
    std::shared_ptr<SceneDocument> doc(new SceneDocument());
    Impl& d = *doc->impl_;
    d.fileName = std::move(fileName);
    std::string message;
    if (!jsonmap::Parse(text, d.document, message)) {
        Report(fmt::format("{}: {}", d.fileName, message), error);
        return nullptr;
    }
    const Json& j = d.document;
    if (!j.is_object()) {
        Report(fmt::format("{}: expected an object with \"objects\" or \"root\", got {}",
                           d.fileName, jsonmap::Describe(j)),
               error);
        return nullptr;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "objects" && it.key() != "root") {
            Report(fmt::format("{}: unknown key '{}'", d.fileName, it.key()), error);
            return nullptr;
        }
    }
    bool hasObjects = j.contains("objects"), hasRoot = j.contains("root");
    // Equal flags mean both keys or neither, and one test refuses both cases.
    if (hasObjects == hasRoot) {
        Report(fmt::format("{}: needs exactly one of \"objects\" (a scene) and \"root\" (a prefab)",
                           d.fileName),
               error);
        return nullptr;
    }
    d.prefab = hasRoot;
    Walker check(d.fileName, nullptr);
    bool ok = true;
    if (hasObjects) {
        const Json& list = j["objects"];
        if (!list.is_array()) {
            Report(fmt::format("{}: \"objects\" must be an array", d.fileName), error);
            return nullptr;
        }
        // Stops at the first object that fails, so `check.error` still describes that one.
        for (size_t i = 0; ok && i < list.size(); ++i)
            ok = check.ReadObject(list[i], nullptr, "", i, nullptr);
    } else {
        ok = check.ReadObject(j["root"], nullptr, "", 0, nullptr);
    }
    // Fields runs only after a complete walk, since references can be looked up only when every id
    // has been collected.
    if (!ok || !check.Fields()) {
        Report(check.error, error);
        return nullptr;
    }
    for (const std::string& w : check.warnings)
        Log::Warning("{}", w);
    return doc;
}

std::shared_ptr<const SceneDocument> SceneDocument::LoadFile(const std::filesystem::path& file,
                                                             std::string* error) {
    FileText read = ReadFileCapped(file, kMaxSceneFileBytes, "a scene file");
    if (!read.ok()) {
        Report(read.error, error);
        return nullptr;
    }
    std::string text = std::move(read.text);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);  // some editors mark UTF-8 files; the parser wants the text itself
    return Parse(text, file.string(), error);
}

std::shared_ptr<const SceneDocument> SceneDocument::LoadFile(const std::filesystem::path& file,
                                                             std::string* error, const Edit& edit) {
    if (!edit)
        return LoadFile(file, error);
    FileText read = ReadFileCapped(file, kMaxSceneFileBytes, "a scene file");
    if (!read.ok()) {
        Report(read.error, error);
        return nullptr;
    }
    if (read.text.starts_with("\xEF\xBB\xBF"))
        read.text.erase(0, 3);
    // Depth first: the edit walks the document before the reader below would refuse it.
    nlohmann::json doc;
    std::string why;
    if (!jsonmap::Parse(read.text, doc, why, true))
        return Parse(read.text, file.string(), error);  // reports where and why the JSON breaks
    edit(doc);
    return Parse(doc.dump(), file.string(), error);
}

// Creates a fresh set of objects on each call and returns the roots in file order. With a null
// `parent` they have no parent transform. The document itself is not changed.
std::vector<GameObject*> SceneDocument::Build(Engine& engine, Transform* parent) const {
    std::vector<GameObject*> roots;
    // Opened before the first object is created and held until the function returns, so creating
    // the objects and setting their fields both happen inside the one scope.
    Engine::ConstructionScope scope(engine);
    Walker build(impl_->fileName, &engine);
    const Json& j = impl_->document;
    auto add = [&](const Json& o, size_t i) {
        GameObject* root = nullptr;
        if (!build.ReadObject(o, parent, "", i, &root))
            Log::Error("{}", build.error);  // checked on parsing; only a changed registry gets here
        // A root that failed partway is returned as well, and the remaining roots are still built.
        if (root)
            roots.push_back(root);
    };
    if (impl_->prefab) {
        add(j["root"], 0);
    } else {
        const Json& list = j["objects"];
        for (size_t i = 0; i < list.size(); ++i)
            add(list[i], i);
    }
    // Runs once after all roots, so the first root can refer to something in the last one. The
    // result needs no test, as the building pass logs its field errors itself.
    build.Fields();
    return roots;
}

// False means the file could not be read or did not pass the check, and then nothing was created.
// Field errors during the build are logged and still give true.
bool LoadSceneFile(Engine& engine, const std::filesystem::path& file) {
    auto doc = SceneDocument::LoadFile(file);
    if (!doc)
        return false;
    doc->Build(engine);
    return true;
}

// The file is not opened here but each time the registered function runs, so a missing or broken
// file shows only then, and a changed file is picked up at the next load. The lambda owns its copy
// of the path.
void RegisterSceneFile(Engine& engine, const std::string& sceneName, std::filesystem::path file) {
    engine.RegisterScene(sceneName,
                         [file = std::move(file)](Engine& e) { LoadSceneFile(e, file); });
}

}  // namespace engine
