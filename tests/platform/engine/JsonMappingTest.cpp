// The JSON record mapping: keys and defaults, every field kind both ways, type and syntax errors
// with their position, and hostile documents.
#include "platform/engine/Json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// The values are written out because JSON holds the bare integer: Bad is stored as 2, so
// renumbering would change what existing documents mean.
enum class Grade { Good = 0, Sick = 1, Bad = 2 };

// Shows the pattern the records here follow: fields() hands each key and a reference to its member
// to a visitor. One list serves both reading and writing, so a member missing from it is neither
// saved nor loaded.
struct NoteDetail {
    std::vector<int> note;
    template <class V>
    void fields(V& v) {
        v("note", note);
    }
};

struct Section {
    bool mustHitSection = false;
    std::vector<NoteDetail> sectionNotes;
    template <class V>
    void fields(V& v) {
        v("mustHitSection", mustHitSection);
        v("sectionNotes", sectionNotes);
    }
};

struct SongInfo {
    std::vector<Section> notes;
    // The initial value doubles as the default for an absent key, because reading touches only the
    // members whose keys are in the document.
    std::string player2 = "dad";
    int bpm = 120;
    float speed = 1;
    template <class V>
    void fields(V& v) {
        v("notes", notes);
        v("player2", player2);
        v("bpm", bpm);
        v("speed", speed);
    }
};

struct Chart {
    std::string abc;
    SongInfo song;
    template <class V>
    void fields(V& v) {
        v("abc", abc);
        v("song", song);
    }
};

// Holds one member for each kind of value the mapping supports, so a single round trip covers them
// all. A new kind needs a member, a line in fields() and a comparison in the round trip test.
struct Everything {
    bool flag = false;
    int8_t small = 0;
    uint16_t port = 0;
    int64_t clientTime = 0;
    double ratio = 0;
    Grade grade = Grade::Good;
    std::string text = "default";
    // An optional can tell null from an empty string, which the plain string above it cannot.
    std::optional<std::string> token;
    Vector2 size;
    Vector3 position;
    Color tint;
    Quaternion turn;
    std::array<int, 3> triple{};
    std::map<std::string, std::string> detail;
    std::optional<SongInfo> extra;
    nlohmann::json anything;
    template <class V>
    void fields(V& v) {
        v("flag", flag);
        v("small", small);
        v("port", port);
        v("clientTime", clientTime);
        v("ratio", ratio);
        v("grade", grade);
        v("text", text);
        v("token", token);
        v("size", size);
        v("position", position);
        v("tint", tint);
        v("turn", turn);
        v("triple", triple);
        v("detail", detail);
        v("extra", extra);
        v("anything", anything);
    }
};

TEST(JsonMappingTest, ChartMapsByFieldNameIgnoringUnknownKeysAndKeepingDefaults) {
    // Unknown keys appear at two levels, "needsVoices" inside the song and "unused" at the top,
    // while "abc" and "player2" are absent. Neither case may fail the read.
    const char* text = R"({
        "song": {"bpm": 150, "speed": 2.5, "needsVoices": true,
                 "notes": [{"mustHitSection": true, "sectionNotes": [{"note": [900, 5, 0]}]},
                           {"sectionNotes": []}]},
        "unused": [1, 2, 3]
    })";
    std::string error;
    std::optional<Chart> chart = JsonUtility::FromJson<Chart>(text, &error);
    ASSERT_TRUE(chart) << error;
    EXPECT_EQ(chart->abc, "");
    EXPECT_EQ(chart->song.bpm, 150);
    EXPECT_FLOAT_EQ(chart->song.speed, 2.5f);
    EXPECT_EQ(chart->song.player2, "dad");  // absent: keeps the default
    ASSERT_EQ(chart->song.notes.size(), 2u);
    EXPECT_TRUE(chart->song.notes[0].mustHitSection);
    EXPECT_EQ(chart->song.notes[0].sectionNotes[0].note, (std::vector<int>{900, 5, 0}));
    EXPECT_FALSE(chart->song.notes[1].mustHitSection);
}

TEST(JsonMappingTest, EveryKindRoundTrips) {
    Everything e;
    e.flag = true;
    e.small = -7;
    // The largest value a uint16_t holds; the time below needs more than 32 bits. Passing either
    // through a narrower type would change it.
    e.port = 65535;
    e.clientTime = 1700000000123;
    e.ratio = 0.25;
    e.grade = Grade::Bad;
    e.text = "héllo \"quoted\"";
    e.token = "abc";
    e.size = {1.5f, 2};
    e.position = {1, -2, 3.25f};
    e.tint = {0.5f, 0.25f, 1, 0.75f};
    e.turn = Quaternion::Euler(0, 0, 90);
    e.triple = {1, 2, 3};
    e.detail = {{"k", "v"}, {"empty", ""}};
    // emplace() creates the record and returns a reference to it, so bpm is set in the same
    // statement and the other members keep their defaults.
    e.extra.emplace().bpm = 99;
    e.anything = nlohmann::json::parse(R"({"nested": [1, "two", null, {"x": false}]})");

    std::string text = JsonUtility::ToJson(e);
    std::string error;
    std::optional<Everything> back = JsonUtility::FromJson<Everything>(text, &error);
    ASSERT_TRUE(back) << error << "\n" << text;
    EXPECT_EQ(back->flag, true);
    EXPECT_EQ(back->small, -7);
    EXPECT_EQ(back->port, 65535);
    EXPECT_EQ(back->clientTime, 1700000000123);
    EXPECT_EQ(back->ratio, 0.25);
    EXPECT_EQ(back->grade, Grade::Bad);
    EXPECT_EQ(back->text, e.text);
    EXPECT_EQ(back->token, "abc");
    EXPECT_EQ(back->size, e.size);
    EXPECT_EQ(back->position, e.position);
    EXPECT_EQ(back->tint, e.tint);
    EXPECT_EQ(back->turn, e.turn);
    EXPECT_EQ(back->triple, e.triple);
    EXPECT_EQ(back->detail, e.detail);
    ASSERT_TRUE(back->extra);
    EXPECT_EQ(back->extra->bpm, 99);
    EXPECT_EQ(back->anything, e.anything);
    // Enums are plain integers; fields are written in declaration order.
    auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j["grade"], 2);
    // Order is checked in the raw text because the parsed value cannot show it: nlohmann::json
    // sorts object keys by default, which would put "anything" before "flag" whatever was written.
    EXPECT_LT(text.find("\"flag\""), text.find("\"anything\""));
}

TEST(JsonMappingTest, AStringWithoutAValueIsNullBothWays) {
    Everything e;
    auto j = nlohmann::json::parse(JsonUtility::ToJson(e));
    EXPECT_TRUE(j["token"].is_null());
    EXPECT_TRUE(j["extra"].is_null());

    // Both members get a value first, so the test can tell a null that clears (token) from a null
    // that changes nothing (text).
    e.token = "kept";
    e.text = "kept";
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"token": null, "text": null})", e));
    EXPECT_FALSE(e.token);
    EXPECT_EQ(e.text, "kept");  // a plain string cannot be empty-valued; null leaves it
}

TEST(JsonMappingTest, FloatsWriteTheirShortestForm) {
    SongInfo s;
    s.speed = 0.1f;
    // The searched text relies on ToJson writing no space after the colon.
    EXPECT_NE(JsonUtility::ToJson(s).find("\"speed\":0.1"), std::string::npos)
        << JsonUtility::ToJson(s);
}

TEST(JsonMappingTest, NumbersConvertOnlyWhenExact) {
    struct Case {
        const char* text;
        bool ok;
        int bpm;
    };
    // The rule is that the value must survive unchanged: 140.0 is a whole number and passes, 140.5
    // would lose its fraction, and 3000000000 is above the int limit of 2147483647. Strings and
    // booleans are refused even where a conversion could be imagined. In the failing rows bpm is a
    // filler that is not compared.
    const Case cases[] = {
        {R"({"bpm": 140})", true, 140},       {R"({"bpm": 140.0})", true, 140},
        {R"({"bpm": 140.5})", false, 0},      {R"({"bpm": "140"})", false, 0},
        {R"({"bpm": 3000000000})", false, 0}, {R"({"bpm": -2147483648})", true, -2147483648},
        {R"({"bpm": 1e300})", false, 0},      {R"({"bpm": true})", false, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        auto s = JsonUtility::FromJson<SongInfo>(c.text, &error);
        EXPECT_EQ(static_cast<bool>(s), c.ok) << c.text;
        if (s) {
            EXPECT_EQ(s->bpm, c.bpm) << c.text;
        } else {
            EXPECT_NE(error.find("'bpm'"), std::string::npos) << error;
        }
    }
    Everything e;
    // Range is checked against the member's own type: int8_t ends at 127, uint16_t has no
    // negatives, and 1e39 is beyond the largest float (about 3.4e38) and must not turn into
    // infinity.
    EXPECT_FALSE(JsonUtility::FromJsonOverwrite(R"({"small": 128})", e, nullptr));
    EXPECT_FALSE(JsonUtility::FromJsonOverwrite(R"({"port": -1})", e, nullptr));
    EXPECT_FALSE(JsonUtility::FromJsonOverwrite(R"({"size": {"x": 1e39}})", e, nullptr));
}

TEST(JsonMappingTest, ErrorsNameTheFieldPathOrTheTextPosition) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"song": {"notes": [{}, {"sectionNotes": [{"note": [1, "x"]}]}]}})",
         "field 'song.notes[1].sectionNotes[0].note[1]': expected an integer, got a string"},
        {R"({"song": []})", "field 'song': expected an object, got an array"},
        {"[1, 2]", "expected an object, got an array"},
        {"{\"song\": {\"bpm\": 1,}}", "line 1, column 20"},
        {"{\n  \"abc\": \"x\"\n  \"song\": {}\n}", "line 3, column 8"},
        {"", "line 1, column 1"},
        {"{\"abc\": \"\xff\"}", "line 1"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(JsonUtility::FromJson<Chart>(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(JsonMappingTest, FailureWithoutAnErrorSlotIsLogged) {
    Chart chart;
    chart.abc = "before";
    // "abc" is listed before "song" in fields() and is written straight into the chart, so a
    // failed overwrite can leave the object partly changed. A caller that needs all or nothing
    // should read into a fresh object.
    EXPECT_FALSE(JsonUtility::FromJsonOverwrite(R"({"abc": "after", "song": 5})", chart));
    EXPECT_EQ(chart.abc, "after");  // fields before the bad one keep what they read
}

TEST(JsonMappingTest, HostileDocumentsFailWithoutCrashing) {
    std::string deep(100000, '[');
    std::string error;
    EXPECT_FALSE(JsonUtility::FromJson<Everything>(deep, &error));
    std::string deepObject;
    for (int i = 0; i < 5000; ++i)
        deepObject += "{\"anything\":";
    // These objects are never closed either, so the text would fail in any case. Looking for
    // "deeper" makes sure it was the depth limit that stopped the reader, not the missing braces
    // at the end.
    EXPECT_FALSE(JsonUtility::FromJson<Everything>(deepObject, &error));
    EXPECT_NE(error.find("deeper"), std::string::npos) << error;
    // Deep but allowed: a JSON-valued field holds it whole.
    std::string ok = "{\"anything\":" + std::string(150, '[') + std::string(150, ']') + "}";
    EXPECT_TRUE(JsonUtility::FromJson<Everything>(ok, &error)) << error;
}

TEST(JsonMappingTest, FixedArraysTakeAtMostTheirLength) {
    Everything e;
    // Values fill the array from the front, and a short list is accepted. One value too many is an
    // error rather than being dropped.
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"triple": [7]})", e, nullptr));
    EXPECT_EQ(e.triple, (std::array<int, 3>{7, 0, 0}));
    std::string error;
    EXPECT_FALSE(JsonUtility::FromJsonOverwrite(R"({"triple": [1, 2, 3, 4]})", e, &error));
    EXPECT_NE(error.find("at most 3"), std::string::npos) << error;
}

TEST(JsonMappingTest, VectorsAndColoursReadFromObjectsOrArrays) {
    Everything e;
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(
        R"({"position": [1, 2], "tint": [0.5, 0.5, 0.5], "size": {"y": 4}})", e, nullptr));
    EXPECT_EQ(e.position, (Vector3{1, 2, 0}));
    EXPECT_EQ(e.tint, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(e.size, (Vector2{0, 4}));
}

TEST(JsonMappingTest, ParsedValuesMapTheSameWay) {
    nlohmann::json j = JsonUtility::ToJsonValue(SongInfo{});
    EXPECT_EQ(j["bpm"], 120);
    j["bpm"] = 99;
    SongInfo s;
    ASSERT_TRUE(JsonUtility::FromJsonValue(j, s));
    EXPECT_EQ(s.bpm, 99);
    std::string error;
    // nlohmann::json reads this nested list as a key and its value, so it is the object {"bpm":
    // "fast"} and not an array.
    EXPECT_FALSE(JsonUtility::FromJsonValue(nlohmann::json{{"bpm", "fast"}}, s, &error));
    EXPECT_NE(error.find("'bpm'"), std::string::npos);
}

}  // namespace
