// Map decoding: fills a record's fields from a string-keyed map of any values (a JSON object),
// converting values the way the server's loosely typed maps need, and the reverse walk.
#pragma once

#include "platform/json.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace telemetry {

class DictionaryUtils {
  public:
    // For each field of ret in declaration order whose name is a key of the map: numbers, bools,
    // chars and strings are converted ("3" into an int, 2.6 into 3, 1 into true, 5 into "5");
    // lists are rebuilt converting each item, or decoding each map item into a fresh element;
    // fixed arrays take an array whose items already have the element's type, or maps for record
    // elements; string maps are stored as they are; any other field takes a map decoded into a
    // fresh value. Returns ret, or null when ret is null or a value has the wrong shape or cannot
    // be converted; fields handled before the failing one keep their new values. The reason goes
    // to `error`, or to the log when no `error` is given.
    template <class T>
    static T* Decode(T* ret, const nlohmann::json& dictionary, std::string* error = nullptr) {
        engine::ValueRef target{ret, &engine::TypeOf<T>()};
        return DecodeInto(target, dictionary, error) ? ret : nullptr;
    }

    // The reverse walk: a map of ret's fields; null for a missing object. Lists without a value
    // are left out, and so is any other field without one; a string without a value is null.
    template <class T, class J = nlohmann::json>  // J keeps the type unneeded until used
    static J encode(const T* obj) {
        if (!obj)
            return J();
        return Encode(engine::RefOf(*obj));
    }

    static bool DecodeInto(engine::ValueRef ret, const nlohmann::json& dictionary,
                           std::string* error);
    static nlohmann::json Encode(engine::ValueRef obj);
};

}  // namespace telemetry
