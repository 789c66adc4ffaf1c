// GameObject activation and component attachment.
#include "platform/engine/GameObject.h"

#include "platform/engine/Engine.h"

namespace engine {

// The transform is the first component and exists from construction on. It bypasses Attach, so the
// engine gets no ComponentAttached call for it and its lifecycle flags are set here by hand.
GameObject::GameObject(Engine& engine, std::string n) : name(std::move(n)), engine_(engine) {
    auto t = std::make_unique<Transform>();
    transform_ = t.get();
    t->gameObject_ = this;
    t->awoken_ = true;
    t->started_ = true;
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = transform_; t; t = t->parent()) {
        if (!t->gameObject()->activeSelf_)
            return false;
    }
    return true;
}

// Only the root's flag counts; one set on a child has no effect while it has a parent.
bool GameObject::persistent() const {
    const Transform* t = transform_;
    while (t->parent())
        t = t->parent();
    return t->gameObject()->persistent_;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active)
        return;
    // Taken before the flag changes. Under an inactive parent both readings are false, so the
    // engine isn't told.
    bool was = activeInHierarchy();
    activeSelf_ = active;
    bool now = activeInHierarchy();
    if (was == now)
        return;
    if (now) {
        engine_.OnObjectActivated(this);
    } else {
        engine_.OnObjectDeactivated(this);
    }
}

// Takes ownership. The back pointer and list entry are in place before the engine hears of the
// component.
void GameObject::Attach(std::unique_ptr<Component> component) {
    Component* c = component.get();
    c->gameObject_ = this;
    components_.push_back(std::move(component));
    engine_.ComponentAttached(c);
}

}  // namespace engine
