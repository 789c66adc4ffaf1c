// The registry of component types by name, which scene and prefab files and the cloner use to
// create components and walk their fields.
#pragma once

#include "platform/engine/Fields.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

struct ComponentType {
    std::string name;  // as scene files write it: the class name without namespaces
    std::type_index type;
    Component* (*add)(GameObject& object);
    std::unique_ptr<Component> (*create)();  // not attached to any object (file checks)
    // The component as a record; its values point at the Component (not the derived class).
    const TypeInfo* record;

    ValueRef Of(Component& c) const { return ValueRef{&c, record}; }

    // Bindable methods are the same for every instance of a type: listed once, on first use,
    // so that a button press or an animation event does not rebuild the list.
    mutable std::vector<MethodInfo> methods;
    mutable bool methodsListed = false;
};

class ComponentRegistry {
  public:
    // Registering a name again replaces the earlier type (a test or a tool overriding one).
    template <class T>
    static void Register(std::string_view name) {
        static_assert(std::is_base_of_v<Component, T> && !std::is_same_v<T, Transform>);
        static_assert(std::is_default_constructible_v<T>,
                      "a registered component needs a default constructor");
        static const TypeInfo record = [] {
            TypeInfo t{};
            t.kind = FieldKind::Record;
            t.visit = [](void* p, FieldSink& s) {
                if constexpr (HasFields<T>)
                    static_cast<T*>(static_cast<Component*>(p))->fields(s);
            };
            return t;
        }();
        Add(ComponentType{
            Strip(name), typeid(T), [](GameObject& o) -> Component* { return o.AddComponent<T>(); },
            []() -> std::unique_ptr<Component> { return std::make_unique<T>(); }, &record, {},
            false});
    }

    static const ComponentType* Find(std::string_view name);
    // The registered type of a component's dynamic type; null when it was never registered.
    static const ComponentType* Of(const Component& component);
    static std::vector<std::string> Names();

    // The component's serialized fields, in declaration order (none when not registered).
    static std::vector<NamedValue> Fields(Component& component);
    static const std::vector<MethodInfo>& Methods(Component& component);
    // Calls a bindable method by name; false (with a warning) when the component has no such
    // method or the argument does not suit it.
    static bool Invoke(Component& component, std::string_view method,
                       const MethodArgument& argument = {});

  private:
    static void Add(ComponentType type);
    static std::string Strip(std::string_view name);
};

// A call that content binds to an event (a button's click, an animation event): a component, one
// of its bindable methods by name, and the argument for a method that takes one.
struct MethodCall {
    Ref<Component> target;
    std::string method;
    int intArgument = 0;
    float floatArgument = 0;
    std::string stringArgument;
    // Handed to a method taking an object pointer as the object itself, its transform or the
    // first of its components that the method accepts.
    Ref<GameObject> objectArgument;

    template <class V>
    void fields(V& v) {
        v("target", target);
        v("method", method);
        v("intArgument", intArgument);
        v("floatArgument", floatArgument);
        v("stringArgument", stringArgument);
        v("objectArgument", objectArgument);
    }

    // False when the target is gone (skipped quietly, like an absent callback) or, with a
    // warning, when it has no such method or the argument does not suit it.
    bool Invoke() const;
};

}  // namespace engine

#define GAME_COMPONENT_CONCAT2(a, b) a##b
#define GAME_COMPONENT_CONCAT(a, b) GAME_COMPONENT_CONCAT2(a, b)
// Registers a component type under its class name when the program starts; write it once, at
// namespace scope in the component's own .cpp. This is how every component becomes known to
// scene and prefab files: programs link the game's libraries whole (cmake/GameSubdirs.cmake), so
// a type that only content names registers too.
#define GAME_REGISTER_COMPONENT(Type)                                                              \
    [[maybe_unused]] static const bool GAME_COMPONENT_CONCAT(gameComponentRegistered_, __LINE__) = \
        (::engine::ComponentRegistry::Register<Type>(#Type), true)
