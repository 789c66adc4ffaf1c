// What the three singleton bases share: the recorded instance of a component type and how
// `Instance` finds or makes one.
#pragma once

#include "platform/scene.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace vsdk::detail {

// The class name without namespaces, for the object that `Instance` creates.
template <class T>
std::string ObjectNameOf() {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(T).name();
    auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// One recorded instance per T. It reads as absent once its object is destroyed, so a scene
// unload that took the instance with it lets the next one take over.
template <class T>
class SingletonInstance {
  public:
    static T* Recorded() { return recorded_.get(); }
    static void Record(T* instance) { recorded_.Reset(instance); }

    // The recorded instance; else the first live T among the scene objects; else a T on a new
    // object. `prepare` runs on that new object before the component is attached. Null when no
    // engine runs.
    template <class Prepare>
    static T* Find(Prepare prepare) {
        if (T* t = recorded_.get())
            return t;
        engine::Engine* e = engine::Engine::Current();
        if (!e)
            return nullptr;
        if (T* found = e->FindObjectOfType<T>()) {
            recorded_.Reset(found);
            return found;
        }
        engine::GameObject* object = e->CreateObject(ObjectNameOf<T>());
        prepare(*object);
        T* made = object->AddComponent<T>();
        // Awake may be held back (a scene under construction); the new one is the instance.
        if (!recorded_)
            recorded_.Reset(made);
        return recorded_.get();
    }

  private:
    static inline engine::Ref<T> recorded_;
};

}  // namespace vsdk::detail
