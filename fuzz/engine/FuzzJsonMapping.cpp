// Feeds arbitrary text to the JSON record mapping and the telemetry's map decoding; whatever
// maps must write back to JSON that maps again to the same text.
#include "platform/json.h"
#include "platform/log.h"
#include "telemetry/DictionaryUtils.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// With its fixed underlying type the enum can hold any number from 0 to 255, named or not.
enum class Grade : uint8_t { Good = 0, Sick = 1, Bad = 2 };

// One fields() list serves both reading and writing, so a key cannot differ between the two. The
// optional name lets a missing value be told from an empty text.
struct Detail {
    std::vector<int> note;
    std::optional<std::string> name;
    template <class V>
    void fields(V& v) {
        v("note", note);
        v("name", name);
    }
};

// Puts records inside both a growing list and an array of fixed size, so lengths other than two
// get tried on the array.
struct Section {
    bool mustHitSection = false;
    std::vector<Detail> sectionNotes;
    std::array<Detail, 2> pair;
    template <class V>
    void fields(V& v) {
        v("mustHitSection", mustHitSection);
        v("sectionNotes", sectionNotes);
        v("pair", pair);
    }
};

// Gathers the kinds of member the mapping has to handle: narrow and wide numbers, a character, an
// enum, vectors, maps, optionals and raw JSON. A new kind is only fuzzed once it is both a member
// here and listed in fields().
struct Root {
    std::string abc;
    int bpm = 0;
    int64_t clientTime = 0;
    uint16_t port = 0;
    char grade = 'x';
    Grade mark = Grade::Good;
    float speed = 0;
    double ratio = 0;
    Vector3 position;
    Color tint;
    std::vector<Section> notes;
    std::vector<std::string> words;
    std::array<int, 3> triple{};
    std::map<std::string, std::string> detail;
    std::map<std::string, nlohmann::json> mapKeyValue;
    std::optional<Section> extra;
    std::optional<std::vector<float>> maybe;
    nlohmann::json anything;
    template <class V>
    void fields(V& v) {
        v("abc", abc);
        v("bpm", bpm);
        v("clientTime", clientTime);
        v("port", port);
        v("grade", grade);
        v("mark", mark);
        v("speed", speed);
        v("ratio", ratio);
        v("position", position);
        v("tint", tint);
        v("notes", notes);
        v("words", words);
        v("triple", triple);
        v("detail", detail);
        v("mapKeyValue", mapKeyValue);
        v("extra", extra);
        v("maybe", maybe);
        v("anything", anything);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Log::SetConsole(false);
        return true;
    }();
    (void)quiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<Root> root = JsonUtility::FromJson<Root>(text, &error);
    if (root) {
        std::string once = JsonUtility::ToJson(*root);
        std::optional<Root> again = JsonUtility::FromJson<Root>(once, &error);
        // The two written texts are compared with each other and not with the input, which may
        // differ in spacing or key order and still be valid.
        if (!again || JsonUtility::ToJson(*again) != once)
            __builtin_trap();  // what the mapping writes it must read back unchanged
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    // The same text as a map for the telemetry's decoding, and the reverse walk.
    nlohmann::json map = nlohmann::json::parse(text, nullptr, false);
    // Parsing with exceptions off marks bad text as discarded. Any valid JSON goes on, so the
    // decoder also meets lists, numbers and null where it expects a map.
    if (map.is_discarded())
        return 0;
    Root decoded;
    // The outcome is not checked, as a refusal is allowed; the record is encoded again whatever
    // was filled in.
    telemetry::DictionaryUtils::Decode(&decoded, map, &error);
    // The dump below replaces broken UTF-8, which would otherwise throw and end the run.
    nlohmann::json encoded = telemetry::DictionaryUtils::encode(&decoded);
    (void)encoded.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
