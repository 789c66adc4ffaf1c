// The stack of modal elements.
#include "platform/ui/ModalLayer.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Object.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// Keeps one stack of modal roots for the whole process, the newest at the end, shared by every
// engine. Push and Remove edit it by root, Top finds the newest root active in the given engine,
// and Back runs that root's handler. A Ref tests false once its object is gone, and such entries
// are dropped along the way.
struct Modal {
    Ref<GameObject> root;
    std::function<void()> onBack;
};

std::vector<Modal>& Stack() {
    static std::vector<Modal> stack;
    return stack;
}

void Prune() {
    auto& s = Stack();
    s.erase(std::remove_if(s.begin(), s.end(), [](const Modal& m) { return !m.root; }), s.end());
}

}  // namespace

void ModalLayer::Push(GameObject* root, std::function<void()> onBack) {
    if (!root)
        return;
    // Pushing a root again moves it to the top with its new handler, so a root never has two
    // entries.
    Remove(root);
    Stack().push_back({Ref<GameObject>(root), std::move(onBack)});
}

void ModalLayer::Remove(GameObject* root) {
    auto& s = Stack();
    s.erase(std::remove_if(s.begin(), s.end(),
                           [root](const Modal& m) { return !m.root || m.root.get() == root; }),
            s.end());
}

GameObject* ModalLayer::Top(const Engine& engine) {
    Prune();
    const auto& s = Stack();
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        GameObject* o = it->root.get();
        if (&o->engine() == &engine && o->activeInHierarchy())
            return o;
    }
    return nullptr;
}

bool ModalLayer::Back(const Engine& engine) {
    GameObject* top = Top(engine);
    if (!top)
        return false;
    for (auto it = Stack().rbegin(); it != Stack().rend(); ++it) {
        if (it->root.get() == top) {
            // Copied: the handler may close the modal and so remove it.
            std::function<void()> back = it->onBack;
            if (back)
                back();
            // The handler may have changed the stack and invalidated the iterator, so the loop
            // must end here.
            break;
        }
    }
    return true;
}

}  // namespace engine
