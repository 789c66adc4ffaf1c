// Record <-> JSON by the field lists: public fields are the keys, unknown keys are ignored and
// absent keys keep the field's value.
#include "platform/engine/JsonMapping.h"

#include "platform/engine/Json.h"
#include "platform/engine/Log.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace engine::jsonmap {
namespace {

// Thrown out of the parser callback to stop at once. Being a type of its own, it lets Parse tell
// this case from the library's errors.
struct TooDeep {};

// Keeps `path` as it was once a nested read returns.
class PathScope {
  public:
    // The length is saved before anything is appended. The dot goes between names only, so "song"
    // plus "notes" gives "song.notes" while a first name stands alone.
    PathScope(std::string& path, const char* name) : path_(path), size_(path.size()) {
        if (!path.empty())
            path += '.';
        path += name;
    }
    PathScope(std::string& path, size_t index) : path_(path), size_(path.size()) {
        path += '[';
        path += std::to_string(index);
        path += ']';
    }
    // Map keys are quoted in brackets, which keeps a key containing a dot distinct from two nested
    // fields.
    PathScope(std::string& path, const std::string& key) : path_(path), size_(path.size()) {
        path += "[\"";
        path += key;
        path += "\"]";
    }
    // Cuts the path back to the saved length, so nested scopes have to end in reverse order, as
    // block scoping makes them do.
    ~PathScope() { path_.resize(size_); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

  private:
    std::string& path_;
    size_t size_;
};

}  // namespace

// Always returns false, so callers can write `return Fail(...)`. The path is put into the message
// immediately, so the PathScope naming the bad value must still be alive at the call.
bool Fail(std::string& error, const std::string& path, std::string_view what) {
    error = path.empty() ? std::string(what) : fmt::format("field '{}': {}", path, what);
    return false;
}

// Produces messages such as "field 'bpm': expected a number, got a string".
bool Expected(std::string& error, const std::string& path, const char* expected, const Json& got) {
    return Fail(error, path, fmt::format("expected {}, got {}", expected, Describe(got)));
}

namespace {

// Takes integers and floating-point numbers alike, but not booleans or numeric strings; `out` is
// untouched on failure.
bool ReadNumber(const Json& j, double& out) {
    if (!j.is_number())
        return false;
    out = j.get<double>();
    return true;
}

// Vectors and colours: an object of their components or an array of them.
bool ReadFloats(const Json& j, float* out, const char* const* names, size_t n, size_t minCount,
                std::string& path, std::string& error) {
    if (j.is_array()) {
        // A short array is accepted down to minCount, and the components it does not reach keep
        // their values: Vector3 is read with 3 and 2, so [1, 2] sets x and y and leaves z.
        if (j.size() < minCount || j.size() > n)
            return Fail(error, path,
                        fmt::format("expected {} to {} numbers, got {}", minCount, n, j.size()));
        for (size_t i = 0; i < j.size(); ++i) {
            double d;
            if (!ReadNumber(j[i], d)) {
                PathScope at(path, i);
                return Expected(error, path, "a number", j[i]);
            }
            // Checked before the narrowing cast, since a double such as 1e39 has no finite float
            // value.
            if (std::fabs(d) > std::numeric_limits<float>::max()) {
                PathScope at(path, i);
                return Fail(error, path, fmt::format("{} is out of range", j[i].dump()));
            }
            // `out` is the address of the first member and the others are reached by index, so the
            // members must be consecutive floats in the order of `names`.
            out[i] = static_cast<float>(d);
        }
        return true;
    }
    if (!j.is_object())
        return Expected(error, path, "an object or an array of numbers", j);
    for (size_t i = 0; i < n; ++i) {
        auto it = j.find(names[i]);
        // A missing or null component keeps its value, so {"y": 5} changes y alone. Other keys in
        // the object are passed over.
        if (it == j.end() || it->is_null())
            continue;
        double d;
        if (!ReadNumber(*it, d)) {
            PathScope at(path, names[i]);
            return Expected(error, path, "a number", *it);
        }
        if (std::fabs(d) > std::numeric_limits<float>::max()) {
            PathScope at(path, names[i]);
            return Fail(error, path, fmt::format("{} is out of range", it->dump()));
        }
        out[i] = static_cast<float>(d);
    }
    return true;
}

// Shared by Vector2, Vector3 and Quaternion, which use the first 2, 3 or 4 names.
constexpr const char* kXyzw[] = {"x", "y", "z", "w"};
constexpr const char* kRgba[] = {"r", "g", "b", "a"};

// Handles the three ways the library stores a number. The write helpers return false when the
// value does not fit the field, which becomes the range error at the end.
bool ReadInteger(const Json& j, ValueRef target, std::string& path, std::string& error) {
    bool ok;
    // Must come before the signed test, because is_number_integer() is also true for unsigned
    // values. Read as int64_t, anything above 2^63 - 1 would turn negative.
    if (j.is_number_unsigned()) {
        ok = WriteUnsigned(target, j.get<uint64_t>());
    } else if (j.is_number_integer()) {
        ok = WriteInt(target, j.get<int64_t>());
    } else if (j.is_number_float()) {
        double d = j.get<double>();
        // A whole number written as a float is accepted: 3.0 is stored as 3, while 3.5 is refused.
        if (!std::isfinite(d) || d != std::trunc(d))
            return Fail(error, path, fmt::format("expected an integer, got {}", j.dump()));
        // The bounds are -2^63 and 2^63; converting a double outside them to int64_t is undefined.
        // The upper bound is excluded because 2^63 - 1 has no exact double, and the nearest one is
        // 2^63 itself.
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
            ok = false;
        } else {
            ok = WriteInt(target, static_cast<int64_t>(d));
        }
    } else {
        return Expected(error, path, "an integer", j);
    }
    if (!ok)
        return Fail(error, path, fmt::format("{} is out of range", j.dump()));
    return true;
}

template <class J>
J WriteAs(ValueRef v);

template <class J>
J WriteFloat(double d, bool single) {
    // Widening 0.1f directly would give 0.10000000149011612, so the float's short text is parsed
    // back as a double. Infinity and NaN skip the detour and are stored as they are.
    if (single && std::isfinite(d)) {
        // The shortest text of the float, so that 0.1f writes as 0.1.
        std::string text = fmt::format("{}", static_cast<float>(d));
        return J(std::strtod(text.c_str(), nullptr));
    }
    return J(d);
}

// One walk serves both JSON types, and J decides the key order: nlohmann::json sorts its keys,
// ordered_json keeps the order of insertion.
template <class J>
J WriteAs(ValueRef v) {
    const TypeInfo& t = *v.type;
    switch (t.kind) {
        case FieldKind::Bool:
            return J(*static_cast<const bool*>(v.ptr));
        case FieldKind::Int:
            if (t.isSigned)
                return J(ReadInt(v));
            return J(ReadUnsigned(v));
        case FieldKind::Float:
            // A field of 4 bytes is a float and gets the short form; a wider one keeps its full
            // double value.
            return WriteFloat<J>(ReadFloat(v), t.size == 4);
        case FieldKind::String:
            return J(*static_cast<const std::string*>(v.ptr));
        case FieldKind::Vector2: {
            auto& p = *static_cast<const Vector2*>(v.ptr);
            // A braced list of pairs that each begin with a string is turned into an object by the
            // library, not into an array.
            return J{{"x", WriteFloat<J>(p.x, true)}, {"y", WriteFloat<J>(p.y, true)}};
        }
        case FieldKind::Vector3: {
            auto& p = *static_cast<const Vector3*>(v.ptr);
            return J{{"x", WriteFloat<J>(p.x, true)},
                     {"y", WriteFloat<J>(p.y, true)},
                     {"z", WriteFloat<J>(p.z, true)}};
        }
        case FieldKind::Color: {
            auto& c = *static_cast<const Color*>(v.ptr);
            return J{{"r", WriteFloat<J>(c.r, true)},
                     {"g", WriteFloat<J>(c.g, true)},
                     {"b", WriteFloat<J>(c.b, true)},
                     {"a", WriteFloat<J>(c.a, true)}};
        }
        case FieldKind::Quaternion: {
            auto& q = *static_cast<const Quaternion*>(v.ptr);
            return J{{"x", WriteFloat<J>(q.x, true)},
                     {"y", WriteFloat<J>(q.y, true)},
                     {"z", WriteFloat<J>(q.z, true)},
                     {"w", WriteFloat<J>(q.w, true)}};
        }
        case FieldKind::Record: {
            J out = J::object();
            // Keys are inserted in the order ListFields gives them, which is what the ordered form
            // then shows.
            for (const NamedValue& f : ListFields(v))
                out[f.name] = WriteAs<J>(f.value);
            return out;
        }
        case FieldKind::List:
        case FieldKind::Array: {
            J out = J::array();
            size_t n = t.count(v.ptr);
            for (size_t i = 0; i < n; ++i)
                out.push_back(WriteAs<J>(ValueRef{t.at(v.ptr, i), &t.element()}));
            return out;
        }
        case FieldKind::Map: {
            J out = J::object();
            for (auto& [key, value] : t.entries(v.ptr))
                out[*key] = WriteAs<J>(ValueRef{value, &t.element()});
            return out;
        }
        case FieldKind::Optional:
            // An empty optional becomes null, and Read clears an optional on null, so the empty
            // state survives a round trip.
            if (!t.has(v.ptr))
                return J();
            return WriteAs<J>(ValueRef{t.at(v.ptr, 0), &t.element()});
        case FieldKind::Ref:
            return J();  // scene objects have no JSON form of their own
        case FieldKind::Asset: {
            // Just the path is written, not the loaded asset. An empty path becomes null, which
            // Read turns back into an empty path and no asset.
            const std::string& p = t.assetPath(v.ptr);
            return p.empty() ? J() : J(p);
        }
        case FieldKind::Json:
            return J(*static_cast<const Json*>(v.ptr));
    }
    return J();
}

}  // namespace

// Returning true lets the rest of the record be read even though the reference is skipped.
bool ReadContext::ReadRef(const Json&, ValueRef, const std::string&, std::string&) {
    return true;
}

// Takes the path from the field and not from the argument, so the path must already be stored
// there when this is called.
void ReadContext::LoadAsset(ValueRef field, const std::string&) {
    const TypeInfo& t = *field.type;
    t.assetSet(field.ptr, ResolveAsset(*t.assetType, t.assetPath(field.ptr)));
}

const char* Describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        default:
            return "a value";
    }
}

bool Parse(std::string_view text, Json& out, std::string& error, bool comments) {
    try {
        out = Json::parse(
            text.begin(), text.end(),
            [](int depth, Json::parse_event_t event, Json&) {
                if (depth >= kMaxDepth && (event == Json::parse_event_t::object_start ||
                                           event == Json::parse_event_t::array_start))
                    throw TooDeep{};
                return true;
            },
            true, comments);
        return true;
    } catch (const Json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: ..." minus the tag.
        std::string_view what = e.what();
        size_t at = what.find(" at line ");
        // The message quotes the text it last read, which may hold any byte: escaped, so the
        // screen and the log that show it get no raw bytes.
        if (at != std::string_view::npos) {
            error = EscapedText(what.substr(at + 4));
        } else {
            size_t tag = what.find("] ");
            error = EscapedText(tag == std::string_view::npos ? what : what.substr(tag + 2));
        }
    } catch (const TooDeep&) {
        error = fmt::format("nested deeper than {} levels", kMaxDepth);
    } catch (const std::exception& e) {
        error = e.what();
    }
    out = Json();
    return false;
}

namespace {
// Values handed over already parsed may be deeper than the parser allows; a self-nesting record
// would follow them down.
thread_local int readDepth = 0;

// Counts nested Read calls on the current thread. The destructor lowers the count on each way out,
// so an early return cannot leave it raised for the next read.
class DepthGuard {
  public:
    DepthGuard() { ++readDepth; }
    ~DepthGuard() { --readDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};
}  // namespace

// The target's type selects the branch, and the JSON value has to suit it. Containers recurse into
// their elements in place. The first failure ends the walk and is passed up unchanged, with
// nothing rolled back.
bool Read(const Json& j, ValueRef target, ReadContext& context, std::string& path,
          std::string& error) {
    // Raised before the test below, so a refused call is counted down again as well.
    DepthGuard guard;
    if (readDepth > kMaxDepth)
        return Fail(error, path, fmt::format("nested deeper than {} levels", kMaxDepth));
    const TypeInfo& t = *target.type;
    // Handled ahead of the type checks, so null for a number or a string counts as success instead
    // of a type error.
    if (j.is_null()) {
        // Only what can be empty takes a null; everything else keeps its value.
        switch (t.kind) {
            case FieldKind::Optional:
                t.clear(target.ptr);
                return true;
            // Left to the context, which decides what a null reference means.
            case FieldKind::Ref:
                return context.ReadRef(j, target, path, error);
            case FieldKind::Asset:
                // Path and loaded asset are emptied together so that the field does not keep an
                // asset without its path.
                t.assetPath(target.ptr).clear();
                t.assetSet(target.ptr, nullptr);
                return true;
            case FieldKind::Json:
                *static_cast<Json*>(target.ptr) = j;
                return true;
            default:
                return true;
        }
    }
    switch (t.kind) {
        case FieldKind::Bool:
            if (!j.is_boolean())
                return Expected(error, path, "true or false", j);
            *static_cast<bool*>(target.ptr) = j.get<bool>();
            return true;
        case FieldKind::Int:
            return ReadInteger(j, target, path, error);
        case FieldKind::Float: {
            double d;
            if (!ReadNumber(j, d))
                return Expected(error, path, "a number", j);
            // Only single precision needs the check; a double field can hold whatever ReadNumber
            // returned.
            if (t.size == 4 && std::fabs(d) > std::numeric_limits<float>::max())
                return Fail(error, path, fmt::format("{} is out of range", j.dump()));
            WriteFloat(target, d);
            return true;
        }
        case FieldKind::String:
            if (!j.is_string())
                return Expected(error, path, "a string", j);
            *static_cast<std::string*>(target.ptr) = j.get<std::string>();
            return true;
        case FieldKind::Vector2:
            // The two counts are the most and the fewest array elements: a Vector2 needs both.
            return ReadFloats(j, &static_cast<Vector2*>(target.ptr)->x, kXyzw, 2, 2, path, error);
        case FieldKind::Vector3:
            return ReadFloats(j, &static_cast<Vector3*>(target.ptr)->x, kXyzw, 3, 2, path, error);
        case FieldKind::Quaternion:
            // All four components are required in array form, since a quaternion with a part left
            // over from its old value would be a different rotation.
            return ReadFloats(j, &static_cast<Quaternion*>(target.ptr)->x, kXyzw, 4, 4, path,
                              error);
        case FieldKind::Color:
            // Three elements are enough: [1, 0, 0] sets red, green and blue and keeps the current
            // alpha.
            return ReadFloats(j, &static_cast<Color*>(target.ptr)->r, kRgba, 4, 3, path, error);
        case FieldKind::Record: {
            if (!j.is_object())
                return Expected(error, path, "an object", j);
            // Listed once and used twice, for reading the fields and then for finding the keys
            // that match none of them.
            std::vector<NamedValue> fields = ListFields(target);
            for (const NamedValue& f : fields) {
                auto it = j.find(f.name);
                if (it == j.end())
                    continue;
                PathScope at(path, f.name);
                if (!Read(*it, f.value, context, path, error))
                    return false;
            }
            if (j.size() > 0) {
                // Runs after the known fields were read successfully, so a record that fails
                // reports none of its own unknown keys.
                for (auto it = j.begin(); it != j.end(); ++it) {
                    bool known = false;
                    for (const NamedValue& f : fields)
                        known = known || it.key() == f.name;
                    if (!known) {
                        PathScope at(path, it.key().c_str());
                        context.UnknownField(path);
                    }
                }
            }
            return true;
        }
        case FieldKind::List: {
            if (!j.is_array())
                return Expected(error, path, "an array", j);
            // The list is replaced, not merged. Elements are read into the slots made by resize,
            // so a null element that its type ignores leaves that slot as resize made it.
            t.clear(target.ptr);
            t.resize(target.ptr, j.size());
            for (size_t i = 0; i < j.size(); ++i) {
                PathScope at(path, i);
                if (!Read(j[i], ValueRef{t.at(target.ptr, i), &t.element()}, context, path, error))
                    return false;
            }
            return true;
        }
        case FieldKind::Array: {
            if (!j.is_array())
                return Expected(error, path, "an array", j);
            // Too many elements fail before anything is written. Fewer are fine: [7] read into an
            // array of three changes the first and keeps the other two.
            if (j.size() > t.fixedSize)
                return Fail(
                    error, path,
                    fmt::format("expected at most {} elements, got {}", t.fixedSize, j.size()));
            for (size_t i = 0; i < j.size(); ++i) {
                PathScope at(path, i);
                if (!Read(j[i], ValueRef{t.at(target.ptr, i), &t.element()}, context, path, error))
                    return false;
            }
            return true;
        }
        case FieldKind::Map: {
            if (!j.is_object())
                return Expected(error, path, "an object", j);
            // Old entries go first, so the map ends with exactly the keys of the object when the
            // read succeeds.
            t.clear(target.ptr);
            for (auto it = j.begin(); it != j.end(); ++it) {
                PathScope at(path, it.key());
                // The key is inserted before its value is read, so a null value still leaves an
                // entry for it.
                void* slot = t.insert(target.ptr, it.key());
                if (!Read(it.value(), ValueRef{slot, &t.element()}, context, path, error))
                    return false;
            }
            return true;
        }
        case FieldKind::Optional: {
            // Null was dealt with above, so a value is present here. The slot has to exist before
            // the nested Read can write to it, and the path stays the same because it is the same
            // JSON value.
            void* slot = t.emplace(target.ptr);
            return Read(j, ValueRef{slot, &t.element()}, context, path, error);
        }
        case FieldKind::Ref:
            return context.ReadRef(j, target, path, error);
        case FieldKind::Asset:
            if (!j.is_string())
                return Expected(error, path, "a resource path", j);
            // The path is stored before LoadAsset because the default one reads it from the field.
            // Resetting the asset in between means that a context which loads nothing does not
            // leave the previous asset beside the new path.
            t.assetPath(target.ptr) = j.get<std::string>();
            t.assetSet(target.ptr, nullptr);
            context.LoadAsset(target, path);
            return true;
        case FieldKind::Json:
            *static_cast<Json*>(target.ptr) = j;
            return true;
    }
    return true;
}

// Object keys come out sorted, because nlohmann::json keeps them that way.
Json Write(ValueRef value) {
    return WriteAs<Json>(value);
}

// Keeps the fields in the order ListFields returns them; ToJson builds its text from this form.
nlohmann::ordered_json WriteOrdered(ValueRef value) {
    return WriteAs<nlohmann::ordered_json>(value);
}

}  // namespace engine::jsonmap

namespace engine {

std::string JsonUtility::ToJson(ValueRef value, bool pretty) {
    // An indent of -1 puts everything on one line. Non-ASCII text is written as it is, and invalid
    // UTF-8 is replaced by U+FFFD where the default handler would throw.
    return jsonmap::WriteOrdered(value).dump(pretty ? 4 : -1, ' ', false,
                                             nlohmann::json::error_handler_t::replace);
}

bool JsonUtility::FromJsonOverwrite(std::string_view text, ValueRef target, std::string* error) {
    std::string message;
    jsonmap::Json j;
    bool ok = jsonmap::Parse(text, j, message);
    if (ok) {
        // The base context leaves references alone and ignores unknown keys. The path starts
        // empty, so an error in the top value itself carries no field name.
        jsonmap::ReadContext context;
        std::string path;
        ok = jsonmap::Read(j, target, context, path, message);
    }
    // Covers both parse and mapping failures. The caller's `error` is written on failure only, so
    // after a success it still holds its earlier text.
    if (!ok) {
        if (error) {
            *error = message;
        } else {
            Log::Error("JSON not mapped: {}", message);
        }
    }
    return ok;
}

nlohmann::json JsonUtility::ToJsonValue(ValueRef value) {
    return jsonmap::Write(value);
}

// Works without Parse, so the depth limit inside Read is what bounds the recursion here.
bool JsonUtility::FromJsonValue(const nlohmann::json& json, ValueRef target, std::string* error) {
    std::string message;
    jsonmap::ReadContext context;
    std::string path;
    if (jsonmap::Read(json, target, context, path, message))
        return true;
    if (error) {
        *error = message;
    } else {
        Log::Error("JSON not mapped: {}", message);
    }
    return false;
}

}  // namespace engine
