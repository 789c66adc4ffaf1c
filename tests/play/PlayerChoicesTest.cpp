// The player's ways of seeing and pressing the lanes: the scroll speed changes how fast notes
// travel and never when they are judged; the lane keys and the palette are written into the play
// screen's scene, which is left exactly as its file has it at the defaults.
#include "PlayHarness.h"

#include "play/LanePlayers.h"
#include "play/PlayerChoices.h"

#include "platform/json.h"
#include "platform/settings.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <sstream>

using namespace play;
using namespace playtest;

namespace {

// What one run of PlayAtScrollSpeed leaves to compare: the run at speed 1 is set against the other
// speeds field by field, and travel is the one value that may differ.
struct SpeedRun {
    std::vector<PressState> grades;
    std::vector<float> errors;
    size_t misses = 0;
    size_t holdSteps = 0;
    float travel = 0;
};

// Taps and a hold, pressed at fixed song-clock times (some late, one never), at a scroll speed.
SpeedRun PlayAtScrollSpeed(float speed) {
    TimingOptions t;
    t.scrollSpeed = speed;
    PlayHarness h;
    // Turned off before Load so that the speed given here drives the run, not whatever the
    // settings hold.
    h.reader().timingFromSettings = false;
    h.reader().timing = t;
    SpeedRun run;
    h.reader().callback_tap = [&](const MusicNote&, float e) { run.errors.push_back(e); };
    // A note is its time in ms, its lane and its hold length, so {1200, 2, 600} is a hold in lane
    // 2 that ends at 1800.
    const std::vector<N> notes = {{600, 0, 0}, {900, 1, 0}, {1200, 2, 600}, {2100, 3, 0},
                                  {2400, 0, 0}, {2700, 1, 0}};
    EXPECT_TRUE(h.Load(ChartJson({{true, notes}})));
    auto* lanes = h.engine.CreateObject("Presses")->AddComponent<ScriptedLanes>();
    using K = ScriptedLanes::Action::Kind;
    // Against their notes the presses are 0, +60, +10, +90 and −70 ms off, so both late and early
    // errors enter the comparison. The note at 2700 has no press and gives the one miss.
    const std::vector<std::pair<double, int>> presses = {
        {600, 0}, {960, 1}, {1210, 2}, {2190, 3}, {2330, 0}};  // the last note is never pressed
    for (auto [at, lane] : presses) {
        // The hold's key goes up at 1210 + 650 = 1860, past the hold's end at 1800; a tap lets go
        // after 40 ms.
        const double up = lane == 2 ? at + 650 : at + 40;
        lanes->actions.push_back({K::Down, false, 0, at, lane});
        lanes->actions.push_back({K::Up, false, 0, up, lane});
    }
    // This is 1.8 s past the last note, which leaves time for its miss to be reported before the
    // events are read.
    h.RunTo(FrameAt(4500));
    for (const Event& e : h.Of("correct"))
        run.grades.push_back(e.grade);
    run.misses = h.Of("loss").size();
    run.holdSteps = h.Of("hit").size();
    run.travel = h.reader().speedMove();
    return run;
}

TEST(PlayerChoices, TheScrollSpeedChangesTheTravelAndNeverTheJudgements) {
    const SpeedRun base = PlayAtScrollSpeed(1);
    // Without this check, runs that judged nothing at all would compare as equal.
    ASSERT_FALSE(base.grades.empty());
    EXPECT_EQ(base.misses, 1u);
    for (float speed : {0.5f, 2.0f, 3.0f}) {
        SCOPED_TRACE(speed);
        const SpeedRun run = PlayAtScrollSpeed(speed);
        EXPECT_EQ(run.grades, base.grades);
        // These are compared as exact floats, so a judgement that depended on the scroll speed
        // even by rounding would fail here.
        EXPECT_EQ(run.errors, base.errors);
        EXPECT_EQ(run.misses, base.misses);
        EXPECT_EQ(run.holdSteps, base.holdSteps);
        // Travel goes with the inverse of the speed: twice the base at 0.5, a third of it at 3.
        EXPECT_NEAR(run.travel, base.travel / speed, 1e-4f);
    }
}

// A file that cannot be opened gives an empty text, and parse throws on that, so a missing scene
// fails the test instead of comparing nothing.
nlohmann::json GamePlayScene() {
    std::ifstream in(std::filesystem::path(GAME_CONTENT_PACK_DIR) / "scenes/GamePlay.scene.json");
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

// Every string in a document, and the keys of each lane pad (by the lane it presses).
void Collect(const nlohmann::json& j, std::multiset<std::string>& strings,
             std::map<int, nlohmann::json>& padKeys) {
    if (j.is_string())
        strings.insert(j.get<std::string>());
    if (j.is_array() || j.is_object()) {
        // Iterating an object gives its values, so member names are not collected.
        for (const auto& v : j)
            Collect(v, strings, padKeys);
    }
    if (!j.is_object() || !j.contains("components"))
        return;
    int lane = -1;
    nlohmann::json keys;
    for (const auto& c : j["components"]) {
        // The lane is the integer argument of the button's first onDown call. Button and key
        // binding may come in either order, so both are gathered before the pad is stored.
        if (c.value("type", "") == "InputButton")
            lane = c["fields"]["onDown"][0].value("intArgument", -1);
        if (c.value("type", "") == "KeyBinding")
            keys = c["fields"]["keys"];
    }
    // A node with just one of the two is no lane pad. A later pad for the same lane replaces the
    // earlier one.
    if (lane >= 0 && !keys.is_null())
        padKeys[lane] = keys;
}

TEST(PlayerChoices, TheDefaultsLeaveThePlaySceneAsItsFileHasIt) {
    const nlohmann::json file = GamePlayScene();
    nlohmann::json doc = file;
    PlayerChoices::Defaults().Apply(doc);
    EXPECT_EQ(doc, file);
}

TEST(PlayerChoices, TheLaneKeysAndTheSafePaletteReachEveryPadAndLaneSprite) {
    PlayerChoices choices;
    // Commas part the lanes, in order from 0, and bars part the keys of one lane: lane 0 gets "A"
    // and "Keypad 4", lane 1 just "S".
    ASSERT_TRUE(engine::ParseLaneKeys("A|Keypad 4,S,Semicolon|Up,L|Right", choices.laneKeys));
    choices.palette = "safe";
    nlohmann::json doc = GamePlayScene();
    choices.Apply(doc);

    std::multiset<std::string> strings;
    std::map<int, nlohmann::json> pads;
    Collect(doc, strings, pads);
    ASSERT_EQ(pads.size(), 4u);
    EXPECT_EQ(pads[0], nlohmann::json({"A", "Keypad 4"}));
    EXPECT_EQ(pads[1], nlohmann::json({"S"}));
    EXPECT_EQ(pads[2], nlohmann::json({"Semicolon", "Up"}));
    EXPECT_EQ(pads[3], nlohmann::json({"L", "Right"}));

    // No lane-coloured sprite is left in the classic colours, each safe one is in the pack, and
    // the grey targets at rest stay.
    int safe = 0;
    for (const std::string& s : strings) {
        for (const char* lane : {"left", "down", "up", "right"}) {
            const std::string l = lane;
            for (const std::string& classic :
                 {"sprites/play/arrow-" + l, "sprites/play/hold-" + l, "sprites/play/hold-" + l + "-end",
                  "sprites/play/target-" + l + "-pressed", "sprites/play/target-" + l + "-glow"})
                EXPECT_NE(s, classic);
        }
        if (s.ends_with("-safe")) {
            ++safe;
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(GAME_CONTENT_PACK_DIR) /
                                                (s + ".sprite.json")))
                << s;
        }
    }
    // At least four safe sprites for each of the four lanes, repeats counted because the strings
    // are in a multiset. It also stops the loop above from passing with no safe sprite found.
    EXPECT_GE(safe, 4 * 4);
    EXPECT_GT(strings.count("sprites/play/target-left"), 0u);
}

TEST(PlayerChoices, ADocumentNestedFarDeeperThanAnySceneIsLeftAsItIsBelowTheLimit) {
    // Twenty thousand nested arrays around a lane sprite: the walk stops at its limit instead of
    // running the stack out, and leaves what lies deeper untouched.
    PlayerChoices choices;
    choices.palette = "safe";
    nlohmann::json doc = "sprites/play/arrow-left";
    for (int i = 0; i < 20000; ++i)
        doc = nlohmann::json::array({std::move(doc)});
    choices.Apply(doc);
    const nlohmann::json* inner = &doc;
    while (inner->is_array())
        inner = &(*inner)[0];
    EXPECT_EQ(*inner, "sprites/play/arrow-left");

    // Within the limit the sprite takes the palette as at the top.
    nlohmann::json shallow = "sprites/play/arrow-left";
    for (int i = 0; i < 100; ++i)
        shallow = nlohmann::json::array({std::move(shallow)});
    choices.Apply(shallow);
    inner = &shallow;
    while (inner->is_array())
        inner = &(*inner)[0];
    EXPECT_EQ(*inner, "sprites/play/arrow-left-safe");
}

struct SpriteCase {
    const char* sprite;
    const char* palette;
    const char* drawn;
};

TEST(PlayerChoices, OnlyLaneColouredSpritesTakeThePalette) {
    // The whole name and its folder must match: "arrow-upward" merely begins like a lane sprite
    // and "chars/dad/arrow-up" lies elsewhere, so both come back unchanged.
    const SpriteCase cases[] = {
        {"sprites/play/arrow-up", "safe", "sprites/play/arrow-up-safe"},
        {"sprites/play/hold-right-end", "safe", "sprites/play/hold-right-end-safe"},
        {"sprites/play/target-down-glow", "safe", "sprites/play/target-down-glow-safe"},
        {"sprites/play/arrow-up", "classic", "sprites/play/arrow-up"},
        {"sprites/play/target-down", "safe", "sprites/play/target-down"},  // grey at rest
        {"sprites/play/judge-sick", "safe", "sprites/play/judge-sick"},
        {"sprites/play/arrow-upward", "safe", "sprites/play/arrow-upward"},
        {"chars/dad/arrow-up", "safe", "chars/dad/arrow-up"},
    };
    for (const SpriteCase& c : cases)
        EXPECT_EQ(PlayerChoices::PaletteSprite(c.sprite, c.palette), c.drawn) << c.sprite;
}

}  // namespace
