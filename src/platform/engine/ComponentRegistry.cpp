// Component types by name and by dynamic type, and calls of bindable methods by name.
#include "platform/engine/ComponentRegistry.h"

#include "platform/engine/Log.h"

#include <map>
#include <unordered_map>

namespace engine {
namespace {

// Keeps two tables for the whole process, one from name to type record and one from dynamic C++
// type to name. Add fills both; Of goes from a component's typeid to its name and then to the
// record, and Fields and Methods build on Of. ComponentRegistry::Invoke and MethodCall::Invoke
// search the cached method list by name, so a component of an unregistered type has no methods to
// call.
struct Tables {
    std::map<std::string, ComponentType, std::less<>> byName;
    std::unordered_map<std::type_index, std::string> nameOf;
};

Tables& Registry() {
    // Built on the first call, so registrations that run as static initialisers in other source
    // files find the tables ready, whatever order those files start in.
    static Tables t;
    return t;
}

}  // namespace

std::string ComponentRegistry::Strip(std::string_view name) {
    // Cuts after the last "::", so "game::ui::Button" becomes "Button"; a name without one is kept
    // whole.
    size_t colon = name.rfind("::");
    if (colon != std::string_view::npos)
        name.remove_prefix(colon + 2);
    return std::string(name);
}

void ComponentRegistry::Add(ComponentType type) {
    Tables& t = Registry();
    auto old = t.byName.find(type.name);
    if (old != t.byName.end()) {
        // The replaced type loses its reverse entry too; otherwise its components would be looked
        // up by name and get the new type's record.
        t.nameOf.erase(old->second.type);
        t.byName.erase(old);
    }
    t.nameOf[type.type] = type.name;
    // Copied into its own string because `type`, which holds the original, is moved in the same
    // call that needs the key.
    std::string name = type.name;
    t.byName.emplace(std::move(name), std::move(type));
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
    const Tables& t = Registry();
    auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : &it->second;
}

const ComponentType* ComponentRegistry::Of(const Component& component) {
    const Tables& t = Registry();
    auto it = t.nameOf.find(typeid(component));
    return it == t.nameOf.end() ? nullptr : Find(it->second);
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> out;
    for (const auto& [name, type] : Registry().byName)
        out.push_back(name);
    return out;
}

std::vector<NamedValue> ComponentRegistry::Fields(Component& component) {
    const ComponentType* type = Of(component);
    return type ? ListFields(type->Of(component)) : std::vector<NamedValue>{};
}

const std::vector<MethodInfo>& ComponentRegistry::Methods(Component& component) {
    // Outlives the call, so the reference returned for an unregistered type stays valid.
    static const std::vector<MethodInfo> none;
    const ComponentType* type = Of(component);
    if (!type)
        return none;
    if (!type->methodsListed) {
        type->methods = ListMethods(type->Of(component));
        type->methodsListed = true;
    }
    return type->methods;
}

bool ComponentRegistry::Invoke(Component& component, std::string_view method,
                               const MethodArgument& argument) {
    const ComponentType* type = Of(component);
    for (const MethodInfo& m : Methods(component)) {
        if (m.name != method)
            continue;
        // A method without a parameter accepts whatever argument the caller passes. Otherwise the
        // kinds must be equal, so an int is not converted for a float method.
        if (m.arg != argument.kind && !(m.arg == ArgKind::None)) {
            Log::Warning("Method {}.{} takes another kind of argument", type->name, method);
            return false;
        }
        if (!m.invoke(&component, argument)) {
            Log::Warning("Method {}.{} was given an object of the wrong type", type->name, method);
            return false;
        }
        return true;
    }
    Log::Warning("Component {} has no method '{}'", type ? type->name : typeid(component).name(),
                 method);
    return false;
}

bool MethodCall::Invoke() const {
    Component* c = target.get();
    if (!c)
        return false;
    for (const MethodInfo& m : ComponentRegistry::Methods(*c)) {
        if (m.name != method)
            continue;
        MethodArgument a;
        // The kind comes from the method, not from the content, so the binding cannot mismatch
        // here; the method picks its value from the fields filled below.
        a.kind = m.arg;
        a.intValue = intArgument;
        a.floatValue = floatArgument;
        a.stringValue = stringArgument;
        // An object method with no object bound, or whose object is gone, is still called, with
        // objectValue left at its default.
        if (m.arg != ArgKind::Object || !objectArgument)
            return m.invoke(c, a);
        GameObject* o = objectArgument.get();
        std::vector<Object*> candidates{o};
        for (const auto& oc : o->components())
            candidates.push_back(oc.get());  // the transform first
        for (Object* candidate : candidates) {
            a.objectValue = candidate;
            if (m.invoke(c, a))
                return true;
        }
        Log::Warning("Method {} was given an object '{}' it does not accept", method, o->name);
        return false;
    }
    const Component& comp = *c;
    const ComponentType* type = ComponentRegistry::Of(comp);
    Log::Warning("Component {} has no method '{}'", type ? type->name : typeid(comp).name(),
                 method);
    return false;
}

}  // namespace engine
