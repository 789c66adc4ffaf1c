// Serialized fields: the one visitor idiom by which components and plain records list their fields
// and bindable methods, and the type descriptions that the loaders, the cloner and the JSON
// mapping walk at run time.
//
//   struct MenuSong {
//       int songId = 0;
//       std::string name;
//       template <class V> void fields(V& v) { v("songId", songId); v("name", name); }
//   };
//
// A component does the same and may list methods that scene content binds by name:
//       v.Method("Hide", &NoteViewer::Hide);
#pragma once

#include "platform/engine/Asset.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/Transform.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

enum class FieldKind : uint8_t {
    Bool,
    Int,  // every integer type, enums (as their underlying integer) and char
    Float,
    String,
    Vector2,
    Vector3,
    Color,
    Quaternion,
    Record,    // a type with fields()
    List,      // std::vector
    Array,     // std::array (fixed length)
    Map,       // std::map with string keys
    Optional,  // std::optional: a value or none (JSON null)
    Ref,       // Ref<GameObject>, Ref<Transform>, Ref<SomeComponent>
    Asset,     // Asset<Sprite>, ...: resource path plus the loaded asset
    Json,      // any JSON value
};

// What a Ref field may point at.
enum class RefTarget : uint8_t { GameObject, Transform, Component };

class FieldSink;

// Describes one C++ field type; one static instance per type (TypeOf<T>()).
struct TypeInfo {
    FieldKind kind;
    // Int: width in bytes and signedness; Float: width.
    uint8_t size = 0;
    bool isSigned = false;
    bool isEnum = false;
    bool isChar = false;
    // Every kind: assignment of a whole value (used for leaves), and of a fresh default one.
    void (*copy)(void* dst, const void* src) = nullptr;
    void (*assignDefault)(void* dst) = nullptr;
    // Record.
    void (*visit)(void* object, FieldSink& sink) = nullptr;
    // List, Array, Map, Optional: the element (value) type.
    const TypeInfo& (*element)() = nullptr;
    size_t fixedSize = 0;                                  // Array
    size_t (*count)(const void*) = nullptr;                // List, Array, Map
    void (*resize)(void*, size_t) = nullptr;               // List
    void* (*at)(void*, size_t) = nullptr;                  // List, Array; Optional's value
    bool (*has)(const void*) = nullptr;                    // Optional
    void* (*emplace)(void*) = nullptr;                     // Optional: a fresh default value
    void (*clear)(void*) = nullptr;                        // Optional, List, Map
    void* (*insert)(void*, const std::string&) = nullptr;  // Map: find or add the key
    std::vector<std::pair<const std::string*, void*>> (*entries)(void*) = nullptr;  // Map
    // Ref.
    RefTarget refTarget = RefTarget::GameObject;
    Object* (*getRef)(const void*) = nullptr;
    bool (*setRef)(void*, Object*) = nullptr;  // false when the object is of another type
    Object* (*refOn)(GameObject*) = nullptr;   // what the field takes from a whole object
    // Asset.
    const std::type_info* assetType = nullptr;
    std::string& (*assetPath)(void*) = nullptr;
    bool (*assetLoaded)(const void*) = nullptr;
    void (*assetSet)(void*, std::shared_ptr<void>) = nullptr;
};

// A field (or any value) and its description.
struct ValueRef {
    void* ptr = nullptr;
    const TypeInfo* type = nullptr;
};

struct NamedValue {
    const char* name;
    ValueRef value;
};

// --- Bindable methods

enum class ArgKind : uint8_t { None, Int, Float, String, Object };

struct MethodArgument {
    ArgKind kind = ArgKind::None;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    Object* objectValue = nullptr;
};

struct MethodInfo {
    const char* name;
    ArgKind arg;
    // False when an object argument is of the wrong type.
    std::function<bool(void* self, const MethodArgument&)> invoke;
};

template <class T>
const TypeInfo& TypeOf();

template <class T>
concept HasFields = requires(T& t, FieldSink& s) {
    t.fields(s);
};

// The visitor a fields() function is called with when the engine walks a type at run time.
class FieldSink {
  public:
    virtual ~FieldSink() = default;

    template <class T>
    void operator()(const char* name, T& field) {
        Field(name, ValueRef{&field, &TypeOf<std::remove_cv_t<T>>()});
    }

    template <class C, class R>
    void Method(const char* name, R (C::*fn)()) {
        if (!WantsMethods())
            return;
        BindableMethod(MethodInfo{name, ArgKind::None, [fn](void* self, const MethodArgument&) {
                                      (static_cast<C*>(self)->*fn)();
                                      return true;
                                  }});
    }
    template <class C, class R, class A>
    void Method(const char* name, R (C::*fn)(A)) {
        if (!WantsMethods())
            return;
        using Arg = std::remove_cvref_t<A>;
        if constexpr (std::is_same_v<Arg, int>) {
            BindableMethod(
                MethodInfo{name, ArgKind::Int, [fn](void* self, const MethodArgument& a) {
                               (static_cast<C*>(self)->*fn)(a.intValue);
                               return true;
                           }});
        } else if constexpr (std::is_same_v<Arg, float>) {
            BindableMethod(
                MethodInfo{name, ArgKind::Float, [fn](void* self, const MethodArgument& a) {
                               (static_cast<C*>(self)->*fn)(a.floatValue);
                               return true;
                           }});
        } else if constexpr (std::is_same_v<Arg, std::string>) {
            BindableMethod(
                MethodInfo{name, ArgKind::String, [fn](void* self, const MethodArgument& a) {
                               (static_cast<C*>(self)->*fn)(a.stringValue);
                               return true;
                           }});
        } else {
            static_assert(
                std::is_pointer_v<Arg> && std::is_base_of_v<Object, std::remove_pointer_t<Arg>>,
                "a bindable method takes nothing, an int, a float, a string or an "
                "object pointer");
            BindableMethod(
                MethodInfo{name, ArgKind::Object, [fn](void* self, const MethodArgument& a) {
                               auto* o = dynamic_cast<Arg>(a.objectValue);
                               if (a.objectValue && !o)
                                   return false;
                               (static_cast<C*>(self)->*fn)(o);
                               return true;
                           }});
        }
    }

  protected:
    virtual void Field(const char* name, ValueRef value) = 0;
    virtual bool WantsMethods() const { return false; }
    virtual void BindableMethod(const MethodInfo& /*method*/) {}
};

// The fields of a record value, in declaration order.
std::vector<NamedValue> ListFields(ValueRef record);
// The bindable methods of a record value, in declaration order.
std::vector<MethodInfo> ListMethods(ValueRef record);

// Integer and float access whatever the field's width; WriteInt is false when the value does not
// fit the field.
int64_t ReadInt(ValueRef v);
uint64_t ReadUnsigned(ValueRef v);
bool WriteInt(ValueRef v, int64_t value);
bool WriteUnsigned(ValueRef v, uint64_t value);
double ReadFloat(ValueRef v);
void WriteFloat(ValueRef v, double value);

// --- Type descriptions

namespace fields_detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsArray : std::false_type {};
template <class T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {
    using Element = T;
    static constexpr size_t size = N;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsStringMap : std::false_type {};
template <class V, class C, class A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {
    using Element = V;
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsAsset : std::false_type {};
template <class T>
struct IsAsset<Asset<T>> : std::true_type {
    using Target = T;
};

template <class T>
void Copy(void* dst, const void* src) {
    *static_cast<T*>(dst) = *static_cast<const T*>(src);
}

template <class T>
TypeInfo Make() {
    TypeInfo t{};
    if constexpr (!std::is_same_v<T, nlohmann::json>) {
        t.copy = &Copy<T>;
        t.assignDefault = [](void* p) { *static_cast<T*>(p) = T{}; };
    }
    if constexpr (std::is_same_v<T, bool>) {
        t.kind = FieldKind::Bool;
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        t.kind = FieldKind::Int;
        t.size = sizeof(U);
        t.isSigned = std::is_signed_v<U>;
        t.isEnum = true;
    } else if constexpr (std::is_integral_v<T>) {
        t.kind = FieldKind::Int;
        t.size = sizeof(T);
        t.isSigned = std::is_signed_v<T>;
        t.isChar = std::is_same_v<T, char>;
    } else if constexpr (std::is_floating_point_v<T>) {
        static_assert(sizeof(T) == 4 || sizeof(T) == 8, "float or double");
        t.kind = FieldKind::Float;
        t.size = sizeof(T);
    } else if constexpr (std::is_same_v<T, std::string>) {
        t.kind = FieldKind::String;
    } else if constexpr (std::is_same_v<T, Vector2>) {
        t.kind = FieldKind::Vector2;
    } else if constexpr (std::is_same_v<T, Vector3>) {
        t.kind = FieldKind::Vector3;
    } else if constexpr (std::is_same_v<T, Color>) {
        t.kind = FieldKind::Color;
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        t.kind = FieldKind::Quaternion;
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        t.kind = FieldKind::Json;  // copied by the JSON mapping, which sees the whole type
    } else if constexpr (IsVector<T>::value) {
        using E = typename IsVector<T>::Element;
        t.kind = FieldKind::List;
        t.element = &TypeOf<E>;
        t.count = [](const void* p) { return static_cast<const T*>(p)->size(); };
        t.resize = [](void* p, size_t n) { static_cast<T*>(p)->resize(n); };
        t.at = [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
        t.clear = [](void* p) { static_cast<T*>(p)->clear(); };
    } else if constexpr (IsArray<T>::value) {
        using E = typename IsArray<T>::Element;
        t.kind = FieldKind::Array;
        t.element = &TypeOf<E>;
        t.fixedSize = IsArray<T>::size;
        t.count = [](const void*) { return IsArray<T>::size; };
        t.at = [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
    } else if constexpr (IsOptional<T>::value) {
        using E = typename IsOptional<T>::Element;
        t.kind = FieldKind::Optional;
        t.element = &TypeOf<E>;
        t.has = [](const void* p) { return static_cast<const T*>(p)->has_value(); };
        t.emplace = [](void* p) -> void* { return &static_cast<T*>(p)->emplace(); };
        t.at = [](void* p, size_t) -> void* { return &**static_cast<T*>(p); };
        t.clear = [](void* p) { static_cast<T*>(p)->reset(); };
    } else if constexpr (IsStringMap<T>::value) {
        using E = typename IsStringMap<T>::Element;
        t.kind = FieldKind::Map;
        t.element = &TypeOf<E>;
        t.count = [](const void* p) { return static_cast<const T*>(p)->size(); };
        t.clear = [](void* p) { static_cast<T*>(p)->clear(); };
        t.insert = [](void* p, const std::string& k) -> void* { return &(*static_cast<T*>(p))[k]; };
        t.entries = [](void* p) {
            std::vector<std::pair<const std::string*, void*>> out;
            for (auto& [k, v] : *static_cast<T*>(p))
                out.emplace_back(&k, &v);
            return out;
        };
    } else if constexpr (IsRef<T>::value) {
        using U = typename IsRef<T>::Target;
        t.kind = FieldKind::Ref;
        if constexpr (std::is_same_v<U, GameObject>) {
            t.refTarget = RefTarget::GameObject;
            t.refOn = [](GameObject* o) -> Object* { return o; };
        } else if constexpr (std::is_same_v<U, Transform>) {
            t.refTarget = RefTarget::Transform;
            t.refOn = [](GameObject* o) -> Object* { return o->transform(); };
        } else {
            static_assert(std::is_base_of_v<Component, U>, "Ref to a GameObject or a Component");
            t.refTarget = RefTarget::Component;
            t.refOn = [](GameObject* o) -> Object* { return o->GetComponent<U>(); };
        }
        t.getRef = [](const void* p) -> Object* { return static_cast<const T*>(p)->get(); };
        t.setRef = [](void* p, Object* o) {
            if (!o) {
                static_cast<T*>(p)->Reset();
                return true;
            }
            U* u = dynamic_cast<U*>(o);
            if (!u)
                return false;
            static_cast<T*>(p)->Reset(u);
            return true;
        };
    } else if constexpr (IsAsset<T>::value) {
        using U = typename IsAsset<T>::Target;
        t.kind = FieldKind::Asset;
        t.assetType = &typeid(U);
        t.assetPath = [](void* p) -> std::string& { return static_cast<T*>(p)->path; };
        t.assetLoaded = [](const void* p) { return static_cast<bool>(*static_cast<const T*>(p)); };
        t.assetSet = [](void* p, std::shared_ptr<void> a) {
            static_cast<T*>(p)->SetLoaded(std::static_pointer_cast<U>(std::move(a)));
        };
    } else if constexpr (HasFields<T>) {
        static_assert(std::is_default_constructible_v<T>, "a record needs a default constructor");
        t.kind = FieldKind::Record;
        t.visit = [](void* p, FieldSink& s) { static_cast<T*>(p)->fields(s); };
    } else {
        static_assert(sizeof(T) == 0, "not a serializable field type: give it fields()");
    }
    return t;
}
}  // namespace fields_detail

template <class T>
const TypeInfo& TypeOf() {
    static const TypeInfo info = fields_detail::Make<T>();
    return info;
}

template <class T>
ValueRef RefOf(T& value) {
    return ValueRef{&value, &TypeOf<T>()};
}
template <class T>
ValueRef RefOf(const T& value) {
    return ValueRef{const_cast<T*>(&value), &TypeOf<T>()};
}

}  // namespace engine
