// Map decoding and encoding over the field lists, with the general value conversions.
#include "telemetry/DictionaryUtils.h"

#include "platform/json.h"
#include "platform/log.h"
#include "telemetry/Extension.h"

#include <fmt/format.h>

#include <cctype>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace telemetry {
namespace {

using engine::FieldKind;
using engine::TypeInfo;
using engine::ValueRef;
using engine::jsonmap::Expected;
using engine::jsonmap::Fail;
using Json = nlohmann::json;

// Fills records from JSON maps and turns records back into JSON, driven by the field lists and
// type descriptions of the engine's reflection. Decoding enters at DecodeInto, walks the fields in
// DecodeMap, picks a rule by kind in DecodeField and ends in Convert or StoreExact for single
// values. One path string is shared by the whole descent: a PathScope adds a step and removes it
// again, so an error can name the exact spot. Encoding runs through EncodeRecord and EncodeValue,
// which call each other. A failed decode stops at the first error and leaves the fields already
// written as they are.
class PathScope {
  public:
    // Adds one step to the path: "items" with index 3 becomes "items[3]", and a further "name"
    // makes "items[3].name". The first name gets no leading dot. The old length is saved before
    // the body appends anything.
    PathScope(std::string& path, std::string_view part, bool index)
        : path_(path), size_(path.size()) {
        if (index) {
            path += '[';
            path += part;
            path += ']';
        } else {
            if (!path.empty())
                path += '.';
            path += part;
        }
    }
    // Cutting back to the saved length works because nested scopes end in reverse order. Error
    // text is built before the return that ends the scope, so it still sees the full path.
    ~PathScope() { path_.resize(size_); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

  private:
    std::string& path_;
    size_t size_;
};

// An optional counts when what it holds does, so an optional string goes straight to Convert,
// while an optional record or list takes the longer way through DecodeField.
bool IsPrimitive(const TypeInfo& t) {
    return t.kind == FieldKind::Bool || t.kind == FieldKind::Int || t.kind == FieldKind::Float ||
           t.kind == FieldKind::String ||
           (t.kind == FieldKind::Optional && IsPrimitive(t.element()));
}

std::string_view Trim(std::string_view s) {
    // The cast matters: std::isspace is undefined for a negative char, which a byte above 127 can
    // be.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Also keeps b[i] below within bounds.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Accepts text only when all of it is a number: " 1.5 " gives 1.5, while "1.5kg" fails because
// strtod stops before the end.
bool ParseDouble(std::string_view text, double& out) {
    text = Trim(text);
    // Empty text must be refused here, since strtod would consume nothing and the end check below
    // would pass.
    if (text.empty() || text.find_first_of("xX") != std::string_view::npos)
        return false;  // hexadecimal is not a decimal number
    // A string_view need not end in a zero byte, which strtod relies on, hence the copy.
    std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

// Text of a number the way the server's runtime writes it.
std::string NumberText(const Json& v) {
    // The unsigned test has to come first, because is_number_integer is also true for unsigned
    // values. Read as signed, 18446744073709551615 would turn into -1.
    if (v.is_number_unsigned())
        return std::to_string(v.get<uint64_t>());
    if (v.is_number_integer())
        return std::to_string(v.get<int64_t>());
    return fmt::format("{}", v.get<double>());
}

// The original JSON value v is passed along for the message alone; the number stored is value.
bool StoreInt(ValueRef field, int64_t value, const Json& v, const std::string& path,
              std::string& error) {
    if (!engine::WriteInt(field, value))
        return Fail(error, path, fmt::format("{} does not fit the field", v.dump()));
    return true;
}

// The general conversion of one value into a number, bool, char or string field.
bool Convert(const Json& v, ValueRef field, const std::string& path, std::string& error) {
    const TypeInfo& t = *field.type;
    if (t.kind == FieldKind::Optional) {
        if (v.is_null()) {
            t.clear(field.ptr);
            return true;
        }
        return Convert(v, ValueRef{t.emplace(field.ptr), &t.element()}, path, error);
    }
    // From here on no case sees an object or array; what is left is null or a single value.
    if (v.is_object() || v.is_array())
        return Fail(error, path,
                    fmt::format("{} cannot be converted", engine::jsonmap::Describe(v)));
    switch (t.kind) {
        case FieldKind::String: {
            std::string& s = *static_cast<std::string*>(field.ptr);
            if (v.is_string()) {
                s = v.get<std::string>();
            } else if (v.is_boolean()) {
                s = v.get<bool>() ? "True" : "False";
            } else if (v.is_number()) {
                s = NumberText(v);
            } else {
                s.clear();  // a plain string cannot be without a value
            }
            return true;
        }
        // Any number other than zero is true, so 0.5 is true. Text must spell true or false, in
        // any case and with outer blanks allowed; "1" and null are refused.
        case FieldKind::Bool: {
            bool& b = *static_cast<bool*>(field.ptr);
            if (v.is_boolean()) {
                b = v.get<bool>();
            } else if (v.is_number()) {
                b = v.get<double>() != 0;
            } else if (v.is_string() &&
                       EqualsIgnoreCase(Trim(v.get_ref<const std::string&>()), "true")) {
                b = true;
            } else if (v.is_string() &&
                       EqualsIgnoreCase(Trim(v.get_ref<const std::string&>()), "false")) {
                b = false;
            } else {
                return Fail(error, path, fmt::format("{} is not a boolean", v.dump()));
            }
            return true;
        }
        case FieldKind::Float: {
            // Left unset on purpose: each branch that gets past the checks assigns it.
            double d;
            if (v.is_number()) {
                d = v.get<double>();
            } else if (v.is_boolean()) {
                d = v.get<bool>() ? 1 : 0;
            } else if (!v.is_string() || !ParseDouble(v.get_ref<const std::string&>(), d)) {
                return Fail(error, path, fmt::format("{} is not a number", v.dump()));
            }
            engine::WriteFloat(field, d);
            return true;
        }
        case FieldKind::Int: {
            if (v.is_boolean())
                return StoreInt(field, v.get<bool>() ? 1 : 0, v, path, error);
            // Tested before the signed case, which would also match and would wrap values above
            // 9223372036854775807.
            if (v.is_number_unsigned()) {
                if (!engine::WriteUnsigned(field, v.get<uint64_t>()))
                    return Fail(error, path, fmt::format("{} does not fit the field", v.dump()));
                return true;
            }
            if (v.is_number_integer())
                return StoreInt(field, v.get<int64_t>(), v, path, error);
            if (v.is_number_float()) {
                if (t.isChar)
                    return Fail(error, path, fmt::format("{} is not a character", v.dump()));
                // Halves go to the even neighbour, as the server's runtime rounds.
                double r = std::nearbyint(v.get<double>());
                // The range is checked before the cast, as casting a double outside int64_t is
                // undefined. The upper bound is excluded because 9223372036854775807 has no exact
                // double and becomes 9223372036854775808. With the default rounding mode 2.5 gives
                // 2 and 3.5 gives 4.
                if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0)
                    return Fail(error, path, fmt::format("{} does not fit the field", v.dump()));
                return StoreInt(field, static_cast<int64_t>(r), v, path, error);
            }
            if (v.is_string()) {
                const std::string& s = v.get_ref<const std::string&>();
                // A character field takes the byte itself, so "7" stores 55 and not 7. This comes
                // before trimming, so a single blank is valid. A character of several UTF-8 bytes
                // fails the size test.
                if (t.isChar) {
                    if (s.size() != 1)
                        return Fail(error, path, fmt::format("{} is not one character", v.dump()));
                    return StoreInt(field, static_cast<signed char>(s[0]), v, path, error);
                }
                // std::from_chars accepts neither leading blanks nor a plus sign, so both are
                // removed first: " +42 " is read as 42.
                std::string_view text = Trim(s);
                if (!text.empty() && text.front() == '+')
                    text.remove_prefix(1);
                int64_t n = 0;
                auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
                if (text.empty() || ec == std::errc::result_out_of_range)
                    return Fail(error, path, fmt::format("{} does not fit the field", v.dump()));
                // from_chars stops at the first character it cannot use, so the end must be
                // checked: "12a" is refused. So is the text "1.5", although the number 1.5 would
                // be rounded.
                if (ec != std::errc() || end != text.data() + text.size())
                    return Fail(error, path, fmt::format("{} is not an integer", v.dump()));
                return StoreInt(field, n, v, path, error);
            }
            return Fail(error, path, "null cannot become a number");
        }
        // Callers test IsPrimitive or the exact kind first, so this is a guard for a future caller
        // that does not.
        default:
            return Fail(error, path, "not a convertible field");
    }
}

// A value already of the element's type, stored without conversion.
bool StoreExact(const Json& v, ValueRef field, const std::string& path, std::string& error) {
    const TypeInfo& t = *field.type;
    bool fits = false;
    switch (t.kind) {
        case FieldKind::Bool:
            fits = v.is_boolean();
            break;
        case FieldKind::Int:
            // True for signed and unsigned integers, but not for 3.0, which JSON holds as a float.
            fits = v.is_number_integer();
            break;
        case FieldKind::Float:
            // A whole number such as 3 is accepted for a float element.
            fits = v.is_number();
            break;
        case FieldKind::String:
            fits = v.is_string();
            break;
        case FieldKind::Optional:
            fits = v.is_string() || v.is_null();
            break;
        default:
            break;
    }
    if (!fits)
        return Fail(error, path, fmt::format("{} is not of the element type", v.dump()));
    // The kind is right by now, but the range is still checked here: 300 for an 8-bit integer
    // element fails.
    return Convert(v, field, path, error);
}

bool DecodeMap(const Json& dict, ValueRef ret, std::string& path, std::string& error, int depth);

// Fills up to n consecutive floats at out, where names[i] is the key for out[i]. A key that is
// absent leaves its float alone, so the caller sets the defaults first: {"y": 2} changes just the
// second component.
bool DecodeVector(const Json& dict, float* out, const char* const* names, size_t n,
                  std::string& path, std::string& error) {
    for (size_t i = 0; i < n; ++i) {
        auto it = dict.find(names[i]);
        if (it == dict.end())
            continue;
        PathScope at(path, names[i], false);
        // Works on a copy, so a component that fails to convert keeps its earlier value.
        float f = out[i];
        if (!Convert(*it, engine::RefOf(f), path, error))
            return false;
        out[i] = f;
    }
    return true;
}

// One field's value, by the field's kind.
bool DecodeField(const Json& v, ValueRef field, std::string& path, std::string& error, int depth) {
    const TypeInfo& t = *field.type;
    if (IsPrimitive(t))
        return Convert(v, field, path, error);
    if (t.kind == FieldKind::Optional) {
        if (v.is_null()) {
            t.clear(field.ptr);  // what may be without a value takes a null as none
            return true;
        }
        // An optional is not a nesting level of its own, so depth is passed on unchanged.
        return DecodeField(v, ValueRef{t.emplace(field.ptr), &t.element()}, path, error, depth);
    }
    switch (t.kind) {
        case FieldKind::Array: {
            // A fixed array cannot grow or shrink, so the count must match exactly; a list below
            // is resized instead.
            if (!v.is_array() || v.size() != t.fixedSize)
                return Fail(error, path,
                            fmt::format("expected an array of {} items, got {}", t.fixedSize,
                                        engine::jsonmap::Describe(v)));
            const TypeInfo& e = t.element();
            for (size_t i = 0; i < v.size(); ++i) {
                PathScope at(path, std::to_string(i), true);
                ValueRef slot{t.at(field.ptr, i), &e};
                // Arrays take elements of the exact type, while lists convert: ["5"] is refused
                // for an array of integers but gives 5 in a list of them.
                if (IsPrimitive(e)) {
                    if (!StoreExact(v[i], slot, path, error))
                        return false;
                } else {
                    // Refuses nested lists, and null too, even where the element type is an
                    // optional. A raw JSON element takes any value.
                    if (e.kind != FieldKind::Json && !v[i].is_object())
                        return Expected(error, path, "a map", v[i]);
                    if (!DecodeField(v[i], slot, path, error, depth + 1))
                        return false;  // a fresh element: DecodeField starts from its default
                }
            }
            return true;
        }
        case FieldKind::List: {
            if (!v.is_array())
                return Expected(error, path, "a list", v);
            const TypeInfo& e = t.element();
            // Clearing before the resize drops the old elements, so no item keeps values from
            // before the decode. If item 2 then fails, items 0 and 1 stay filled in.
            t.clear(field.ptr);
            t.resize(field.ptr, v.size());
            for (size_t i = 0; i < v.size(); ++i) {
                PathScope at(path, std::to_string(i), true);
                ValueRef slot{t.at(field.ptr, i), &e};
                if (IsPrimitive(e)) {
                    if (!Convert(v[i], slot, path, error))
                        return false;
                } else {
                    if (e.kind != FieldKind::Json && !v[i].is_object())
                        return Expected(error, path, "a map", v[i]);
                    if (!DecodeField(v[i], slot, path, error, depth + 1))
                        return false;
                }
            }
            return true;
        }
        case FieldKind::Json:
            *static_cast<Json*>(field.ptr) = v;
            return true;
        default:
            break;
    }
    // Any other type takes a map.
    if (!v.is_object())
        return Expected(error, path, "a map", v);
    switch (t.kind) {
        case FieldKind::Map: {
            // A map field takes the map itself: its values must already be of the value type.
            const TypeInfo& e = t.element();
            // The new entries replace the old ones; they are not merged.
            t.clear(field.ptr);
            for (auto it = v.begin(); it != v.end(); ++it) {
                PathScope at(path, "\"" + it.key() + "\"", true);
                ValueRef slot{t.insert(field.ptr, it.key()), &e};
                if (e.kind == FieldKind::Json) {
                    *static_cast<Json*>(slot.ptr) = it.value();
                } else if (!IsPrimitive(e) || !StoreExact(it.value(), slot, path, error)) {
                    // An empty error means the element type itself was refused and StoreExact did
                    // not run. Otherwise StoreExact has already written a more exact message,
                    // which must not be overwritten.
                    if (error.empty())
                        Fail(error, path, "the map's values cannot be stored in this field");
                    return false;
                }
            }
            return true;
        }
        case FieldKind::Record:
            // The nested record is reset first, so keys missing from its map give defaults. The
            // top-level record is not reset and keeps its current values for missing keys.
            t.assignDefault(field.ptr);
            return DecodeMap(v, field, path, error, depth + 1);
        case FieldKind::Vector2:
        case FieldKind::Vector3:
        case FieldKind::Quaternion: {
            static constexpr const char* kXyzw[] = {"x", "y", "z", "w"};
            t.assignDefault(field.ptr);
            size_t n = t.kind == FieldKind::Vector2 ? 2 : t.kind == FieldKind::Vector3 ? 3 : 4;
            return DecodeVector(v, static_cast<float*>(field.ptr), kXyzw, n, path, error);
        }
        case FieldKind::Color: {
            static constexpr const char* kRgba[] = {"r", "g", "b", "a"};
            t.assignDefault(field.ptr);
            return DecodeVector(v, static_cast<float*>(field.ptr), kRgba, 4, path, error);
        }
        default:
            // References and assets have no fields a map could fill: a fresh one is empty.
            t.assignDefault(field.ptr);
            return true;
    }
}

// Walks the record's fields and not the map's keys, so unknown keys are ignored and fields without
// a key are left untouched.
bool DecodeMap(const Json& dict, ValueRef ret, std::string& path, std::string& error, int depth) {
    // Bounds the recursion. A record held directly in a record adds 1 to depth; one held in a list
    // adds 2, one for the element and one for the record.
    if (depth > engine::jsonmap::kMaxDepth)
        return Fail(error, path, "nested too deeply");
    if (!dict.is_object())
        return Expected(error, path, "a map", dict);
    for (const engine::NamedValue& f : engine::ListFields(ret)) {
        auto it = dict.find(f.name);
        if (it == dict.end())
            continue;
        PathScope at(path, f.name, false);
        if (!DecodeField(*it, f.value, path, error, depth))
            return false;
    }
    return true;
}

Json EncodeValue(ValueRef v, bool& skip, int depth);

Json EncodeRecord(ValueRef obj, int depth) {
    Json out = Json::object();
    // Encoding has no error result, so a record beyond the limit comes out as an empty object.
    if (depth > engine::jsonmap::kMaxDepth)
        return out;
    for (const engine::NamedValue& f : engine::ListFields(obj)) {
        // Set by EncodeValue when the field has nothing to write; the key is then left out instead
        // of being written as null.
        bool skip = false;
        Json value = EncodeValue(f.value, skip, depth + 1);
        if (!skip)
            out[f.name] = std::move(value);
    }
    return out;
}

Json EncodeValue(ValueRef v, bool& skip, int depth) {
    const TypeInfo& t = *v.type;
    // skip stays false on this route, so an optional string without a value still keeps its key in
    // the output.
    if (IsPrimitive(t))
        return engine::jsonmap::Write(v);
    switch (t.kind) {
        case FieldKind::List:
        case FieldKind::Array: {
            const TypeInfo& e = t.element();
            if (IsPrimitive(e))
                return engine::jsonmap::Write(v);
            Json out = Json::array();
            size_t n = t.count(v.ptr);
            for (size_t i = 0; i < n; ++i) {
                bool none = false;
                Json item = EncodeValue(ValueRef{t.at(v.ptr, i), &e}, none, depth + 1);
                // Dropping an item would shift those after it, so an element without a value
                // becomes null: three items with an empty middle one give [a, null, c].
                out.push_back(none ? Json() : std::move(item));
            }
            return out;
        }
        case FieldKind::Optional:
            if (!t.has(v.ptr)) {
                skip = true;  // a list or record without a value
                return Json();
            }
            // The same skip is passed down, so an optional holding a raw JSON null is left out as
            // well.
            return EncodeValue(ValueRef{t.at(v.ptr, 0), &t.element()}, skip, depth);
        case FieldKind::Record:
            return EncodeRecord(v, depth);
        case FieldKind::Vector2:
        case FieldKind::Vector3:
        case FieldKind::Color:
        case FieldKind::Quaternion:
            return engine::jsonmap::Write(v);
        case FieldKind::Map:
            // Encoded through its own fields, like any other object; a map has none.
            return Json::object();
        case FieldKind::Json:
            if (static_cast<const Json*>(v.ptr)->is_null())
                skip = true;
            return *static_cast<const Json*>(v.ptr);
        default:
            skip = true;  // scene objects and assets have no map form
            return Json();
    }
}

}  // namespace

// Checks the target, then decodes onto its current values. There is no rollback: after a false
// result the target may be partly changed, so a caller that needs all or nothing should decode
// into a copy.
bool DictionaryUtils::DecodeInto(engine::ValueRef ret, const nlohmann::json& dictionary,
                                 std::string* error) {
    std::string message;
    std::string path;
    bool ok;
    if (!ret.ptr) {
        ok = Fail(message, path, "there is no object to decode into");
    } else if (ret.type->kind != FieldKind::Record) {
        ok = Fail(message, path, "only records can be decoded");
    } else {
        ok = DecodeMap(dictionary, ret, path, message, 0);
    }
    // The message goes to the caller if it gave a place for it and to the log otherwise, not to
    // both. On success *error is left as it was.
    if (!ok) {
        if (error) {
            *error = message;
        } else {
            engine::Log::Error("Decode failed: {}", message);
        }
    }
    return ok;
}

// A missing object or one that is not a record gives JSON null, which a caller can tell apart from
// the {} of a record with nothing to write.
nlohmann::json DictionaryUtils::Encode(engine::ValueRef obj) {
    if (!obj.ptr || obj.type->kind != FieldKind::Record)
        return Json();
    return EncodeRecord(obj, 0);
}

}  // namespace telemetry
