// Run-time walks over field lists, width-independent number access and the asset resolver hook.
#include "platform/engine/Fields.h"

#include "platform/engine/Resources.h"

#include <cstring>
#include <limits>

namespace engine {
namespace {

// Gathers what a record's fields() reports, in call order. The collected names and value pointers
// are borrowed, so a result is good only while the record lives and its fields stay where they
// are.
class Collector : public FieldSink {
  public:
    std::vector<NamedValue> fields;
    std::vector<MethodInfo> methods;
    // While false, FieldSink::Method returns before it builds the std::function for a method, so a
    // plain field walk doesn't pay for them.
    bool methodsWanted = false;

  protected:
    void Field(const char* name, ValueRef value) override { fields.push_back({name, value}); }
    bool WantsMethods() const override { return methodsWanted; }
    void BindableMethod(const MethodInfo& method) override { methods.push_back(method); }
};

// A function-local static, so the default exists before the first caller uses it, even during
// static initialization. Returned by reference so that SetAssetResolver can replace it.
AssetResolver& Resolver() {
    // Asset fields load through the resource loader unless a test or tool installs another way.
    static AssetResolver resolver = [](std::type_index type, const std::string& path) {
        return Resources::LoadOfType(type, path);
    };
    return resolver;
}

// Copies bytes instead of dereferencing a cast pointer: the field may be an enum or another
// integer type of the same width, which strict aliasing forbids reading as T.
template <class T>
T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void Store(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// A negative v needs only the lower test; cast to unsigned it would look huge and fail the upper
// one. For int8_t, -129 fails the first test and 200 the last (200 > 127).
template <class T>
bool Fits(int64_t v) {
    return v >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
           (v < 0 ||
            static_cast<uint64_t>(v) <= static_cast<uint64_t>(std::numeric_limits<T>::max()));
}

}  // namespace

// Empty for a null type or one that isn't a record, since only records have visit. The object
// pointer itself isn't checked.
std::vector<NamedValue> ListFields(ValueRef record) {
    Collector c;
    if (record.type && record.type->visit)
        record.type->visit(record.ptr, c);
    // A member isn't moved implicitly on return; without std::move the vector would be copied.
    return std::move(c.fields);
}

std::vector<MethodInfo> ListMethods(ValueRef record) {
    Collector c;
    // Must be set before the walk, because Method asks for it at each call.
    c.methodsWanted = true;
    if (record.type && record.type->visit)
        record.type->visit(record.ptr, c);
    return std::move(c.methods);
}

// For Int fields only: a Bool description has size 0 and would fall to the eight-byte default.
// ReadInt and ReadUnsigned hand over only on opposite signedness, so they can't recurse endlessly.
int64_t ReadInt(ValueRef v) {
    const TypeInfo& t = *v.type;
    if (t.isSigned) {
        switch (t.size) {
            case 1:
                return Load<int8_t>(v.ptr);
            case 2:
                return Load<int16_t>(v.ptr);
            case 4:
                return Load<int32_t>(v.ptr);
            default:
                return Load<int64_t>(v.ptr);
        }
    }
    // An unsigned value above the int64_t maximum comes back negative: 2^64 - 1 reads as -1.
    return static_cast<int64_t>(ReadUnsigned(v));
}

uint64_t ReadUnsigned(ValueRef v) {
    const TypeInfo& t = *v.type;
    if (t.isSigned)
        return static_cast<uint64_t>(ReadInt(v));
    switch (t.size) {
        case 1:
            return Load<uint8_t>(v.ptr);
        case 2:
            return Load<uint16_t>(v.ptr);
        case 4:
            return Load<uint32_t>(v.ptr);
        default:
            return Load<uint64_t>(v.ptr);
    }
}

// On false the field keeps its old value. Writing 300 to a uint8_t field goes through
// WriteUnsigned, where 300 > 255 refuses it.
bool WriteInt(ValueRef v, int64_t value) {
    const TypeInfo& t = *v.type;
    if (!t.isSigned) {
        // Tested before the cast, which would turn -1 into 2^64 - 1, a value an eight-byte field
        // accepts.
        if (value < 0)
            return false;
        return WriteUnsigned(v, static_cast<uint64_t>(value));
    }
    switch (t.size) {
        case 1:
            if (!Fits<int8_t>(value))
                return false;
            Store(v.ptr, static_cast<int8_t>(value));
            return true;
        case 2:
            if (!Fits<int16_t>(value))
                return false;
            Store(v.ptr, static_cast<int16_t>(value));
            return true;
        case 4:
            if (!Fits<int32_t>(value))
                return false;
            Store(v.ptr, static_cast<int32_t>(value));
            return true;
        default:
            Store(v.ptr, value);
            return true;
    }
}

bool WriteUnsigned(ValueRef v, uint64_t value) {
    const TypeInfo& t = *v.type;
    if (t.isSigned) {
        // Anything larger would turn negative in the cast and could then pass WriteInt's range
        // check.
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        return WriteInt(v, static_cast<int64_t>(value));
    }
    switch (t.size) {
        case 1:
            if (value > UINT8_MAX)
                return false;
            Store(v.ptr, static_cast<uint8_t>(value));
            return true;
        case 2:
            if (value > UINT16_MAX)
                return false;
            Store(v.ptr, static_cast<uint16_t>(value));
            return true;
        case 4:
            if (value > UINT32_MAX)
                return false;
            Store(v.ptr, static_cast<uint32_t>(value));
            return true;
        default:
            Store(v.ptr, value);
            return true;
    }
}

double ReadFloat(ValueRef v) {
    return v.type->size == 4 ? static_cast<double>(Load<float>(v.ptr)) : Load<double>(v.ptr);
}

void WriteFloat(ValueRef v, double value) {
    if (v.type->size == 4) {
        // Converting a double beyond the float range is undefined; such values become infinite.
        constexpr double kMax = std::numeric_limits<float>::max();
        if (value > kMax) {
            Store(v.ptr, std::numeric_limits<float>::infinity());
        } else if (value < -kMax) {
            Store(v.ptr, -std::numeric_limits<float>::infinity());
        } else {
            // NaN fails both comparisons above and so arrives here, staying NaN.
            Store(v.ptr, static_cast<float>(value));
        }
    } else {
        Store(v.ptr, value);
    }
}

// Applies to the whole process. An empty function turns resolving off: HasAssetResolver is then
// false and ResolveAsset gives null.
void SetAssetResolver(AssetResolver resolver) {
    Resolver() = std::move(resolver);
}

bool HasAssetResolver() {
    return static_cast<bool>(Resolver());
}

// The result carries no type, and assetSet casts it unchecked, so a resolver must return an object
// of exactly the requested type.
std::shared_ptr<void> ResolveAsset(std::type_index type, const std::string& path) {
    if (path.empty() || !Resolver())
        return nullptr;
    return Resolver()(type, path);
}

}  // namespace engine
