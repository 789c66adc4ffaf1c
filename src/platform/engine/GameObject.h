// A scene object: name, tag, active flag, one Transform and its components.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Engine;

// Owns its components through components_. transform_ and the pointers the lookups return are
// non-owning, so they are good only while the component stays in that list.
class GameObject : public Object {
  public:
    GameObject(Engine& engine, std::string name);
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";

    Engine& engine() const { return engine_; }
    Transform* transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    bool CompareTag(std::string_view t) const { return tag == t; }
    // Scheduled for destruction at the end of this frame (it is still live until then).
    bool destroyScheduled() const { return destroyScheduled_; }
    // Survives scene loads (set on the root through Engine::DontDestroyOnLoad).
    bool persistent() const;

    // The component is constructed before Attach takes it over, so its constructor runs
    // unattached. The raw pointer is saved first because the move leaves `owned` empty.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned));
        return raw;
    }

    // Matches by dynamic_cast, so T may also be a base class. With several matches the earliest in
    // components_ wins, and disabled components count too.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()))
                out.push_back(t);
        }
        return out;
    }
    // Depth first, this object included.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        // Tested again at each level of the recursion, so an inactive object hides its whole
        // subtree.
        if (!includeInactive && !activeInHierarchy())
            return nullptr;
        if (T* t = GetComponent<T>())
            return t;
        // A child's subtree is finished before its next sibling: with children A and B, a match
        // below A is returned before one on B itself.
        for (Transform* child : transform_->children()) {
            if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive))
                return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // Begins with this object and climbs until a transform has no parent. Unlike the child
    // searches it ignores the active state.
    template <class T>
    T* GetComponentInParent() const {
        for (Transform* t = transform_; t; t = t->parent()) {
            if (T* c = t->gameObject()->GetComponent<T>())
                return c;
        }
        return nullptr;
    }

    // The list is read-only, but the components in it can still be changed through their pointers.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class Engine;
    friend class Component;

    void Attach(std::unique_ptr<Component> component);
    // Appends to one vector shared by the whole recursion: this object's matches first, then each
    // child's, with the same pruning of inactive subtrees as GetComponentInChildren.
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy())
            return;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()))
                out.push_back(t);
        }
        for (Transform* child : transform_->children())
            child->gameObject()->CollectInChildren<T>(out, includeInactive);
    }

    Engine& engine_;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    // This object's own switch; the child searches ask activeInHierarchy() instead.
    bool activeSelf_ = true;
    bool destroyScheduled_ = false;
    bool persistent_ = false;
    bool dead_ = false;  // torn down; removed from the engine's list before the frame ends
    uint32_t sceneSerial_ = 0;
};

}  // namespace engine
