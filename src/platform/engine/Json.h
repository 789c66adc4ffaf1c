// The JSON record mapping: a record's fields are the JSON object's keys, keys the record does not
// list are ignored, and absent keys keep the field's value. Malformed text fails with the line and
// column; a value of the wrong type fails naming the field.
#pragma once

#include "platform/engine/Fields.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class JsonUtility {
  public:
    // Records become objects of their fields in declaration order; lists and arrays become
    // arrays, string maps objects; an empty optional (a string without a value) is null.
    template <class T>
    static std::string ToJson(const T& value, bool pretty = false) {
        return ToJson(RefOf(value), pretty);
    }

    // A new T filled from the text; none on failure. The reason goes to `error`, or to the log
    // when no `error` is given.
    template <class T>
    static std::optional<T> FromJson(std::string_view text, std::string* error = nullptr) {
        std::optional<T> out(std::in_place);
        if (!FromJsonOverwrite(text, RefOf(*out), error))
            out.reset();
        return out;
    }

    // Fills an existing value; on failure the fields read before the bad one keep what they read.
    template <class T>
    static bool FromJsonOverwrite(std::string_view text, T& target, std::string* error = nullptr) {
        return FromJsonOverwrite(text, RefOf(target), error);
    }

    // The same mapping on parsed values (the Socket.IO client hands those over).
    template <class T, class J = nlohmann::json>  // J keeps the type unneeded until used
    static J ToJsonValue(const T& value) {
        return ToJsonValue(RefOf(value));
    }
    template <class T>
    static bool FromJsonValue(const nlohmann::json& json, T& target, std::string* error = nullptr) {
        return FromJsonValue(json, RefOf(target), error);
    }

    static std::string ToJson(ValueRef value, bool pretty = false);
    static bool FromJsonOverwrite(std::string_view text, ValueRef target, std::string* error);
    static nlohmann::json ToJsonValue(ValueRef value);
    static bool FromJsonValue(const nlohmann::json& json, ValueRef target, std::string* error);
};

}  // namespace engine
