// The field walk between JSON values and records, shared by the JSON mapping and the scene and
// prefab loader. Internal to the engine: it brings in the whole JSON library.
#pragma once

#include "platform/engine/Fields.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace engine::jsonmap {

using Json = nlohmann::json;

// Deeper documents are refused: every walk over them recurses.
constexpr int kMaxDepth = 200;

// What a read does with the kinds that plain records cannot express.
class ReadContext {
  public:
    virtual ~ReadContext() = default;
    // A reference field: plain JSON cannot name scene objects, so it is left as it is.
    virtual bool ReadRef(const Json& value, ValueRef field, const std::string& path,
                         std::string& error);
    // An asset field whose path was just set: loads it through the resolver.
    virtual void LoadAsset(ValueRef field, const std::string& path);
    // Field names the target does not have; plain mapping ignores them.
    virtual void UnknownField(const std::string& /*path*/) {}
};

// Parses text into a value, refusing one nested deeper than kMaxDepth before it is built; false
// with "line L, column C: reason" in `error`. With `comments`, // and /* */ comments are skipped.
bool Parse(std::string_view text, Json& out, std::string& error, bool comments = false);

// Reads `value` into `target`. `path` names the value in messages ("song.notes[2].bpm") and is
// restored on return. On failure `error` says where and why; values read before stay.
bool Read(const Json& value, ValueRef target, ReadContext& context, std::string& path,
          std::string& error);

// The JSON form of a value: records as objects of their fields in declaration order.
Json Write(ValueRef value);
nlohmann::ordered_json WriteOrdered(ValueRef value);

// "field '<path>': <what>" (just <what> at the top), into `error`; always false.
bool Fail(std::string& error, const std::string& path, std::string_view what);
bool Expected(std::string& error, const std::string& path, const char* expected, const Json& got);

// "an object", "a string", ... for messages.
const char* Describe(const Json& value);

}  // namespace engine::jsonmap
