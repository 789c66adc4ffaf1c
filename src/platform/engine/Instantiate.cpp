// The cloner: mirrors the tree, attaches fresh components and copies their fields with the
// references into the tree moved over to the copy.
#include "platform/engine/Instantiate.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/JsonMapping.h"
#include "platform/engine/Log.h"

#include <unordered_map>

namespace engine {
namespace {

using Remap = std::unordered_map<const Object*, Object*>;

// Chooses by the source's type and assumes the destination has the same one, as Clone ensures by
// taking both from one ComponentType. Containers are copied element by element, not whole, so that
// references nested inside them also pass through the remap.
void CopyValue(ValueRef dst, ValueRef src, const Remap& remap) {
    const TypeInfo& t = *src.type;
    switch (t.kind) {
        case FieldKind::Record: {
            // Fields are paired by position, not by name, which holds because both lists describe
            // the same record type.
            std::vector<NamedValue> from = ListFields(src);
            std::vector<NamedValue> to = ListFields(dst);
            for (size_t i = 0; i < from.size() && i < to.size(); ++i)
                CopyValue(to[i].value, from[i].value, remap);
            return;
        }
        case FieldKind::List: {
            // Clearing first drops the entries a fresh component starts with: three defaults and
            // one source element end as one element.
            size_t n = t.count(src.ptr);
            t.clear(dst.ptr);
            t.resize(dst.ptr, n);
            for (size_t i = 0; i < n; ++i)
                CopyValue({t.at(dst.ptr, i), &t.element()}, {t.at(src.ptr, i), &t.element()},
                          remap);
            return;
        }
        case FieldKind::Array:
            for (size_t i = 0; i < t.fixedSize; ++i)
                CopyValue({t.at(dst.ptr, i), &t.element()}, {t.at(src.ptr, i), &t.element()},
                          remap);
            return;
        case FieldKind::Map:
            // Keys that the new component set up by itself but the source lacks must not survive.
            t.clear(dst.ptr);
            for (auto& [key, value] : t.entries(src.ptr))
                CopyValue({t.insert(dst.ptr, *key), &t.element()}, {value, &t.element()}, remap);
            return;
        case FieldKind::Optional:
            if (!t.has(src.ptr)) {
                t.clear(dst.ptr);
                return;
            }
            CopyValue({t.emplace(dst.ptr), &t.element()}, {t.at(src.ptr, 0), &t.element()}, remap);
            return;
        case FieldKind::Ref: {
            // A target found in the remap belongs to the cloned tree and is swapped for its copy.
            // Null, outside objects and components that were left out are not in the map, so the
            // reference is copied unchanged.
            Object* target = t.getRef(src.ptr);
            if (auto it = remap.find(target); it != remap.end())
                target = it->second;
            t.setRef(dst.ptr, target);
            return;
        }
        case FieldKind::Json:
            *static_cast<nlohmann::json*>(dst.ptr) = *static_cast<const nlohmann::json*>(src.ptr);
            return;
        default:
            t.copy(dst.ptr, src.ptr);
            return;
    }
}

struct Pair {
    Component* from;
    Component* to;
    const ComponentType* type;
};

// The tree as it was before cloning began: a clone placed inside its own original must not be
// walked as part of what it copies.
struct Node {
    GameObject* object;
    std::vector<Node> children;
};

// Records the structure alone; names, flags and field values are still read from the live objects
// later.
Node Snapshot(GameObject* o) {
    Node n{o, {}};
    for (Transform* child : o->transform()->children())
        n.children.push_back(Snapshot(child->gameObject()));
    return n;
}

// First pass: builds objects and components, parents before children, and fills `remap` and
// `pairs`. Field values wait, since a field may refer to an object that does not exist yet.
GameObject* CloneObject(Engine& engine, const Node& node, Transform* parent, Remap& remap,
                        std::vector<Pair>& pairs) {
    GameObject* from = node.object;
    GameObject* to = engine.CreateObject(from->name, parent);
    to->tag = from->tag;
    if (!from->activeSelf())
        to->SetActive(false);  // before its components, which then wake on activation
    Transform* ft = from->transform();
    Transform* tt = to->transform();
    tt->SetLocalPosition(ft->localPosition());
    tt->SetLocalRotation(ft->localRotation());
    tt->SetLocalScale(ft->localScale());
    // Both are entered because a field may refer to the object or to its transform.
    remap[from] = to;
    remap[ft] = tt;
    for (const auto& c : from->components()) {
        // The new object already has its own Transform, whose values were set above; adding
        // another would duplicate it.
        if (c.get() == ft)
            continue;
        const Component& original = *c;
        const ComponentType* type = ComponentRegistry::Of(original);
        if (!type) {
            Log::Error("Cloning '{}': its component {} is not registered and is left out",
                       from->name, typeid(original).name());
            continue;
        }
        Component* made = type->add(*to);
        made->SetEnabled(c->enabled());
        remap[c.get()] = made;
        pairs.push_back({c.get(), made, type});
    }
    for (const Node& child : node.children)
        CloneObject(engine, child, tt, remap, pairs);
    return to;
}

// Second pass included: once CloneObject has returned, the remap is complete and the fields can be
// copied.
GameObject* Clone(GameObject* original, Transform* parent, Remap& remap) {
    Engine& engine = original->engine();
    std::vector<Pair> pairs;
    // Stays open until the return, so that no component wakes before its fields are filled in.
    Engine::ConstructionScope scope(engine);
    GameObject* root = CloneObject(engine, Snapshot(original), parent, remap, pairs);
    // The copied local values were relative to the original's parent. With that parent at x = 10
    // and a local x of 1, an unparented clone would land at 1 instead of 11. The scale stays the
    // local one.
    if (!parent) {
        root->transform()->SetPosition(original->transform()->position());
        root->transform()->SetRotation(original->transform()->rotation());
    }
    for (const Pair& p : pairs)
        CopyValue(p.type->Of(*p.to), p.type->Of(*p.from), remap);
    return root;
}

}  // namespace

GameObject* Instantiate(GameObject* original, Transform* parent) {
    if (!original) {
        Log::Error("Instantiate: the object to clone is null");
        return nullptr;
    }
    Remap remap;
    return Clone(original, parent, remap);
}

GameObject* Instantiate(GameObject* original, Vector3 position, Quaternion rotation,
                        Transform* parent) {
    if (!original) {
        Log::Error("Instantiate: the object to clone is null");
        return nullptr;
    }
    Remap remap;
    Engine::ConstructionScope scope(original->engine());  // placed before anything wakes
    GameObject* clone = Clone(original, parent, remap);
    // World values, so under a parent they replace the local position and rotation that Clone
    // copied.
    clone->transform()->SetPosition(position);
    clone->transform()->SetRotation(rotation);
    return clone;
}

Component* InstantiateComponent(Component* original, Transform* parent) {
    if (!original || !original->gameObject()) {
        Log::Error("Instantiate: the component to clone is null");
        return nullptr;
    }
    Remap remap;
    Clone(original->gameObject(), parent, remap);
    // The remap leads from the original component to its copy. There is no entry when the
    // component's type is not registered, and the result is then null.
    auto it = remap.find(original);
    return it == remap.end() ? nullptr : static_cast<Component*>(it->second);
}

}  // namespace engine
