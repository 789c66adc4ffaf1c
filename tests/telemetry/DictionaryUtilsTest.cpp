// Map decoding and encoding: the conversion table, the array, list, map and record rules, the
// failure behaviour, and the generic-list question.
#include "telemetry/DictionaryUtils.h"
#include "telemetry/Extension.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using telemetry::DictionaryUtils;

namespace {

// Checks the conversion between JSON maps and C++ records in both directions. Each record type
// lists its fields by handing a visitor a key and a reference, so one template serves Decode,
// which fills the members, and encode, which reads them. The tests give Decode literal JSON and
// then look at the members, at the returned pointer (the object itself on success, null on
// failure) and at the error text. Some of them encode the decoded record again to compare it as
// JSON.
struct RemoteConfigData {
    float coinUpdateLevelBase = 0;
    template <class V>
    void fields(V& v) {
        v("coinUpdateLevelBase", coinUpdateLevelBase);
    }
};

// Element type for the nested, list, array and optional fields of Record. Its defaults, -1 and
// "none", are neither zero nor empty, so a test can tell a member left alone from one that was
// written.
struct Item {
    int id = -1;
    std::string label = "none";
    template <class V>
    void fields(V& v) {
        v("id", id);
        v("label", label);
    }
};

struct Record {
    int count = 0;
    int64_t stamp = 0;
    uint8_t level = 0;
    char grade = 'x';
    double ratio = 0;
    float speed = 0;
    bool on = false;
    std::string text = "default";
    // Starts with a value, so the table row that decodes null and expects null back passes only if
    // Decode really clears the optional.
    std::optional<std::string> token = "kept";
    std::vector<int> numbers;
    std::vector<std::string> words;
    std::vector<Item> items;
    std::array<int, 3> triple{};
    std::array<Item, 2> pair{};
    std::map<std::string, std::string> detail;
    std::map<std::string, json> mapKeyValue;
    Item nested;
    std::optional<std::vector<int>> maybeList;
    std::optional<Item> maybeItem;
    engine::Vector3 position;
    template <class V>
    void fields(V& v) {
        // Keep count ahead of on, and on ahead of text: the failure test expects count decoded and
        // text untouched when on is refused.
        v("count", count);
        v("stamp", stamp);
        v("level", level);
        v("grade", grade);
        v("ratio", ratio);
        v("speed", speed);
        v("on", on);
        v("text", text);
        v("token", token);
        v("numbers", numbers);
        v("words", words);
        v("items", items);
        v("triple", triple);
        v("pair", pair);
        v("detail", detail);
        v("mapKeyValue", mapKeyValue);
        v("nested", nested);
        v("maybeList", maybeList);
        v("maybeItem", maybeItem);
        v("position", position);
    }
};

TEST(DictionaryUtilsTest, FillsListedKeysAndLeavesTheRest) {
    RemoteConfigData config;
    config.coinUpdateLevelBase = 9;
    EXPECT_EQ(DictionaryUtils::Decode(&config, json::object()), &config);
    EXPECT_EQ(config.coinUpdateLevelBase, 9);
    // The integer 5 is accepted for a float, and "other", a key that no field lists, is ignored
    // without an error.
    EXPECT_EQ(DictionaryUtils::Decode(&config, json{{"coinUpdateLevelBase", 5}, {"other", 1}}),
              &config);
    EXPECT_EQ(config.coinUpdateLevelBase, 5.0f);
}

// Each row decodes one value into one field of a new Record. A refused row must name its field in
// the error; an accepted row is encoded again and compared with the expected text.
TEST(DictionaryUtilsTest, PrimitiveFieldsUseTheGeneralConversion) {
    struct Case {
        const char* field;
        json value;
        bool ok;
        std::string result;  // the field's value written back by encode
    };
    // Numbers halfway between two integers go to the even one: 2.5 gives 2, 3.5 gives 4, -2.5
    // gives -2. The text "3.5" is refused for an integer, though spaces around the digits and a
    // plus sign are accepted. 3000000000 is above the int maximum of 2147483647 and is refused,
    // not wrapped, while 1e300 becomes infinity in a float. Null fails for count and on, gives an
    // empty text and leaves token without a value. A char is written back as its code, so "A"
    // gives 65.
    const Case cases[] = {
        {"count", "3", true, "3"},
        {"count", " -12 ", true, "-12"},
        {"count", "+4", true, "4"},
        {"count", "3.5", false, ""},
        {"count", "abc", false, ""},
        {"count", "", false, ""},
        {"count", 2.5, true, "2"},
        {"count", 3.5, true, "4"},
        {"count", -2.5, true, "-2"},
        {"count", true, true, "1"},
        {"count", 3000000000LL, false, ""},
        {"count", "99999999999", false, ""},
        {"count", 1e300, false, ""},
        {"count", nullptr, false, ""},
        {"count", json::object(), false, ""},
        {"count", json::array(), false, ""},
        {"stamp", 1700000000123LL, true, "1700000000123"},
        {"level", 255, true, "255"},
        {"level", -1, false, ""},
        {"grade", "A", true, "65"},
        {"grade", "AB", false, ""},
        {"grade", 66, true, "66"},
        {"grade", 1.0, false, ""},
        {"ratio", "2.25", true, "2.25"},
        {"ratio", " 1e3 ", true, "1000.0"},
        {"ratio", "0x10", false, ""},
        {"ratio", false, true, "0.0"},
        {"speed", 1e300, true, "inf"},
        {"on", "True", true, "true"},
        {"on", " false ", true, "false"},
        {"on", "yes", false, ""},
        {"on", 0, true, "false"},
        {"on", 0.5, true, "true"},
        {"on", nullptr, false, ""},
        {"text", 5, true, "\"5\""},
        {"text", 2.5, true, "\"2.5\""},
        {"text", true, true, "\"True\""},
        {"text", nullptr, true, "\"\""},
        {"text", json::array({1}), false, ""},
        {"token", nullptr, true, "null"},
        {"token", 7, true, "\"7\""},
    };
    for (const Case& c : cases) {
        Record r;
        std::string error;
        // A braced pair that starts with a string makes a JSON object, here one with a single key.
        bool ok = DictionaryUtils::Decode(&r, json{{c.field, c.value}}, &error) != nullptr;
        EXPECT_EQ(ok, c.ok) << c.field << " <- " << c.value.dump() << ": " << error;
        if (!ok) {
            EXPECT_NE(error.find(std::string("'") + c.field + "'"), std::string::npos) << error;
            continue;
        }
        // Reading the field back through encode lets one table check members of different C++
        // types as JSON text.
        json back = DictionaryUtils::encode(&r)[c.field];
        std::string text = back.dump();
        // Infinity needs its own branch: JSON has no form for it, so dump writes null, and the
        // expected text "inf" would not parse in the branch below.
        if (back.is_number_float() && std::isinf(back.get<double>()))
            text = "inf";
        else if (back.is_number() && json::parse(c.result) == back)
            text = c.result;  // numerically equal, however it is written
        EXPECT_EQ(text, c.result) << c.field << " <- " << c.value.dump();
    }
}

TEST(DictionaryUtilsTest, ListsConvertEachItemOrDecodeEachMap) {
    Record r;
    ASSERT_TRUE(DictionaryUtils::Decode(
        &r, json::parse(R"({"numbers": [1, 2.0, "3"], "words": ["a", 1, true],
                            "items": [{"id": 4}, {"label": "x", "extra": 0}]})")));
    // Items follow the same conversion as a single int field, so 2.0 and the text "3" both become
    // integers.
    EXPECT_EQ(r.numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(r.words, (std::vector<std::string>{"a", "1", "True"}));
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].id, 4);
    EXPECT_EQ(r.items[0].label, "none");  // a fresh element: its defaults
    EXPECT_EQ(r.items[1].label, "x");

    std::string error;
    EXPECT_FALSE(DictionaryUtils::Decode(&r, json::parse(R"({"items": [{"id": 1}, 5]})"), &error));
    EXPECT_NE(error.find("'items[1]': expected a map"), std::string::npos) << error;
    // A lone number is not wrapped into a list of one, and in the next check an inner list is not
    // accepted as an int item.
    EXPECT_FALSE(DictionaryUtils::Decode(&r, json::parse(R"({"numbers": 5})"), &error));
    EXPECT_FALSE(DictionaryUtils::Decode(&r, json::parse(R"({"numbers": [[1]]})"), &error));
}

TEST(DictionaryUtilsTest, ArraysTakeValuesAlreadyOfTheirTypeOrMaps) {
    Record r;
    ASSERT_TRUE(DictionaryUtils::Decode(
        &r, json::parse(R"({"triple": [1, 2, 3], "pair": [{"id": 1}, {"id": 2}]})")));
    EXPECT_EQ(r.triple, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(r.pair[1].id, 2);
    // Arrays are stricter than lists: "2" is refused here, although the numbers list above takes
    // "3". Two values for three places fail too, so a short array is not padded with defaults.
    for (const char* bad :
         {R"({"triple": [1, "2", 3]})", R"({"triple": [1, 2.5, 3]})", R"({"triple": [1, 2]})",
          R"({"triple": {"a": 1}})", R"({"pair": [{"id": 1}, 2]})"}) {
        std::string error;
        EXPECT_FALSE(DictionaryUtils::Decode(&r, json::parse(bad), &error)) << bad;
    }
}

TEST(DictionaryUtilsTest, OtherFieldsTakeMaps) {
    Record r;
    // A label other than the default shows whether the old object is merged or replaced, since the
    // JSON below gives only an id.
    r.nested.label = "old";
    ASSERT_TRUE(
        DictionaryUtils::Decode(&r, json::parse(R"({"nested": {"id": "7"}, "detail": {"k": "v"},
                            "mapKeyValue": {"a": [1, {"b": null}], "c": 2.5},
                            "maybeItem": {"id": 3}, "position": {"x": 1, "y": "2"}})")));
    EXPECT_EQ(r.nested.id, 7);
    EXPECT_EQ(r.nested.label, "none");  // a new object replaced the old one
    EXPECT_EQ(r.detail, (std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_EQ(r.mapKeyValue.at("a"), json::parse(R"([1, {"b": null}])"));
    EXPECT_EQ(r.mapKeyValue.at("c"), 2.5);
    ASSERT_TRUE(r.maybeItem);
    EXPECT_EQ(r.maybeItem->id, 3);
    // The map has no z, which stays 0, and the text "2" was converted for y.
    EXPECT_EQ(r.position, (engine::Vector3{1, 2, 0}));
    // A map of strings does not convert its values: {"k": 1} is refused for detail, while the text
    // field in the table turns 5 into "5". Null is no substitute for a nested object either.
    for (const char* bad : {R"({"nested": 5})", R"({"nested": null})", R"({"detail": {"k": 1}})",
                            R"({"detail": [1]})"}) {
        std::string error;
        EXPECT_FALSE(DictionaryUtils::Decode(&r, json::parse(bad), &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(DictionaryUtilsTest, FailureKeepsEarlierFieldsAndReportsTheReason) {
    Record r;
    std::string error;
    EXPECT_EQ(
        DictionaryUtils::Decode(&r, json{{"count", 4}, {"on", "maybe"}, {"text", "late"}}, &error),
        nullptr);
    EXPECT_EQ(r.count, 4);         // before the failing field: decoded
    EXPECT_EQ(r.text, "default");  // after it: untouched
    EXPECT_NE(error.find("'on'"), std::string::npos) << error;

    // The type is spelled out because it cannot be deduced from nullptr. A missing object is
    // reported like other failures, with null and a reason.
    EXPECT_EQ(DictionaryUtils::Decode<Record>(nullptr, json::object(), &error), nullptr);
    EXPECT_NE(error.find("no object"), std::string::npos);
    // The top level has to be a map; a list or a plain text fails before a field is considered.
    EXPECT_EQ(DictionaryUtils::Decode(&r, json::array(), &error), nullptr);
    EXPECT_EQ(DictionaryUtils::Decode(&r, json("text"), &error), nullptr);
}

TEST(DictionaryUtilsTest, EncodeWalksFieldsAndSkipsThoseWithoutAValue) {
    // No object encodes to JSON null, which differs from the empty map an object without fields
    // would give.
    EXPECT_TRUE(DictionaryUtils::encode<Record>(nullptr).is_null());
    Record r;
    r.token.reset();
    r.items = {Item{1, "a"}};
    r.detail = {{"k", "v"}};
    json m = DictionaryUtils::encode(&r);
    EXPECT_FALSE(m.contains("maybeList"));  // a list without a value
    EXPECT_FALSE(m.contains("maybeItem"));
    EXPECT_TRUE(m["token"].is_null());  // a string without a value is still listed
    EXPECT_EQ(m["items"], json::parse(R"([{"id": 1, "label": "a"}])"));
    EXPECT_EQ(m["nested"], json::parse(R"({"id": -1, "label": "none"})"));
    EXPECT_EQ(m["numbers"], json::array());
    EXPECT_EQ(m["detail"], json::object());  // through its own fields: a map has none
    r.maybeList = std::vector<int>{1, 2};
    EXPECT_EQ(DictionaryUtils::encode(&r)["maybeList"], json::array({1, 2}));

    // encode then Decode gives the record back.
    Record back;
    ASSERT_TRUE(DictionaryUtils::Decode(&back, DictionaryUtils::encode(&r)));
    EXPECT_EQ(back.items[0].label, "a");
    EXPECT_EQ(back.maybeList, r.maybeList);
    // The new Record began with token set to "kept", so an empty token shows that the encoded null
    // was carried over.
    EXPECT_FALSE(back.token);
}

TEST(DictionaryUtilsTest, IsGenericListIsTrueForListsOnly) {
    using telemetry::Extension::IsGenericList;
    // The template form is answered at compile time, so a wrong answer stops the build; the two
    // checks at the end use the form that takes a runtime type. Arrays, strings and maps hold
    // several items too, but do not count as lists.
    static_assert(IsGenericList<std::vector<int>>());
    static_assert(IsGenericList<std::vector<Item>>());
    static_assert(!IsGenericList<std::array<int, 3>>());
    static_assert(!IsGenericList<int>());
    static_assert(!IsGenericList<std::string>());
    static_assert(!IsGenericList<std::map<std::string, std::string>>());
    EXPECT_TRUE(IsGenericList(engine::TypeOf<std::vector<std::string>>()));
    EXPECT_FALSE(IsGenericList(engine::TypeOf<Item>()));
}

}  // namespace
