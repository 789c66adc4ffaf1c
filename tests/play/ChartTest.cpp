// Chart reading: the split into the player's and the opponent's lists, their order, the tempo
// and travel time, the path rules, and the refusal of charts outside the format.
#include "PlayHarness.h"

#include "play/Chart.h"
#include "play/SongPaths.h"

#include "platform/log.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace play;
using playtest::ChartJson;

namespace {

// One chart note and where it must land. `section` is the section's mustHitSection flag,
// `direction` the raw 0 to 7 value from the chart, `player` the expected side and `key` the
// expected lane.
struct Split {
    bool section;
    int direction;
    bool player;
    int key;
};

// Directions 0 to 3 belong to the section's own side and 4 to 7 to the other side, and the lane is
// the direction modulo 4. So {true, 6} goes to the opponent in lane 2, while {false, 5} goes to
// the player in lane 1.
TEST(Chart, SplitsBySectionSideAndDirection) {
    const Split cases[] = {
        {true, 2, true, 2}, {true, 6, false, 2}, {false, 1, false, 1}, {false, 5, true, 1},
        {true, 0, true, 0}, {true, 3, true, 3},  {true, 4, false, 0},  {false, 7, true, 3},
    };
    for (const Split& c : cases) {
        ChartResult r = ReadChart(ChartJson({{c.section, {{100, c.direction, 0}}}}), "c.json");
        ASSERT_TRUE(r.ok) << r.error;
        // Picks the list that must hold the note and the one that must stay empty, so a note filed
        // on both sides fails as well as one filed on the wrong side.
        const auto& mine = c.player ? r.data.musicNotes_musthit : r.data.musicNotes_2;
        const auto& other = c.player ? r.data.musicNotes_2 : r.data.musicNotes_musthit;
        // Has to be an ASSERT: the checks below index element 0, which would be undefined on an
        // empty list.
        ASSERT_EQ(mine.size(), 1u) << "direction " << c.direction;
        EXPECT_TRUE(other.empty());
        EXPECT_EQ(mine[0].key, c.key);
        EXPECT_EQ(mine[0].mustHit, c.player);
        // Reading a chart creates no views; a note has none until play gives it one.
        EXPECT_FALSE(mine[0].noteViewer);
    }
}

// Notes are out of order both inside sections and across them, so sorting each section alone would
// not pass. The false section's direction 5 at 2000 joins the player's list, and the true
// section's direction 6 at 200 joins the opponent's.
TEST(Chart, ListsAscendByStartWhateverTheSectionOrder) {
    std::string chart = ChartJson({
        {true, {{3000, 0, 0}, {1000, 1, 450}}},
        {false, {{500, 2, 0}, {2000, 5, 0}}},
        {true, {{1500, 2, 0}, {1500, 3, 0}, {200, 6, 0}}},
    });
    ChartResult r = ReadChart(chart, "c.json");
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<float> starts;
    for (const MusicNote& n : r.data.musicNotes_musthit)
        starts.push_back(n.start);
    // Both notes at 1500 must survive, since equal starts in different lanes are a chord, not
    // duplicates. Their order between themselves is not checked here.
    EXPECT_EQ(starts, (std::vector<float>{1000, 1500, 1500, 2000, 3000}));
    // The length has to move with its note: 450 was written second in the first section and
    // belongs to the note at 1000.
    EXPECT_EQ(r.data.musicNotes_musthit[0].length, 450);
    ASSERT_EQ(r.data.musicNotes_2.size(), 2u);
    EXPECT_EQ(r.data.musicNotes_2[0].start, 200);
    EXPECT_EQ(r.data.musicNotes_2[1].start, 500);
}

// The lane is a C++ remainder, which takes the sign of the dividend: 6 gives 2, but -6 gives -2
// rather than 2. ReadChart refuses negative directions, so this only shows when a note is built
// directly.
TEST(Chart, MusicNoteKeepsTheSignOfTheDirection) {
    EXPECT_EQ(MusicNote(0, 6, 0, true, nullptr).key, 2);
    EXPECT_EQ(MusicNote(0, -1, 0, true, nullptr).key, -1);
    EXPECT_EQ(MusicNote(0, -6, 0, true, nullptr).key, -2);
    MusicNote n(1200, 3, 450, false, nullptr);
    EXPECT_EQ(n.start, 1200.0f);
    EXPECT_EQ(n.length, 450.0f);
    // The comparison is three-way: negative when the first note starts earlier, zero for equal
    // starts.
    EXPECT_LT(CompareStart(MusicNote(1, 0, 0, true, nullptr), n), 0);
    EXPECT_EQ(CompareStart(n, n), 0);
}

// A chart text that must be refused. `problem` is only a piece of the expected message, because
// the file name and other detail may surround it.
struct Refused {
    const char* what;
    std::string text;
    const char* problem;
};

TEST(Chart, RefusesChartsOutsideTheFormatNamingFileAndProblem) {
    // Valid tempo and speed without the enclosing braces, spliced into the texts below so that
    // each of those fails for its notes and not for a missing number.
    const std::string ok = R"("bpm":120,"speed":2)";
    const Refused cases[] = {
        {"not JSON", "{\"song\": [", "not JSON"},
        {"empty", "", "not JSON"},
        {"no song", "{\"abc\":\"x\"}", "missing \"song\""},
        {"no notes", "{\"song\":{" + ok + "}}", "missing \"notes\""},
        {"notes not array", "{\"song\":{" + ok + ",\"notes\":3}}", "missing \"notes\""},
        {"no sectionNotes", "{\"song\":{" + ok + ",\"notes\":[{\"mustHitSection\":true}]}}",
         "section 0: missing \"sectionNotes\""},
        {"short triple",
         "{\"song\":{" + ok + ",\"notes\":[{\"sectionNotes\":[{\"note\":[100,1]}]}]}}",
         "has 2 numbers, needs 3"},
        {"text in triple",
         "{\"song\":{" + ok + ",\"notes\":[{\"sectionNotes\":[{\"note\":[100,\"1\",0]}]}]}}",
         "element 1 is not a number"},
        {"direction 8", ChartJson({{true, {{100, 8, 0}}}}), "direction 8 is outside 0 to 7"},
        {"direction -1", ChartJson({{true, {{100, -1, 0}}}}), "direction -1 is outside 0 to 7"},
        {"bpm 0", ChartJson({}, 0), "\"bpm\" must be a positive integer"},
        {"bpm negative", ChartJson({}, -120), "\"bpm\" must be a positive integer"},
        {"no bpm", "{\"song\":{\"speed\":2,\"notes\":[]}}", "missing or non-numeric \"bpm\""},
        {"speed 0", ChartJson({}, 120, 0.0), "\"speed\" must be positive"},
        {"speed negative", ChartJson({}, 120, -1.5), "\"speed\" must be positive"},
        {"speed text", "{\"song\":{\"bpm\":120,\"speed\":\"fast\",\"notes\":[]}}",
         "missing or non-numeric \"speed\""},
        {"start out of int range",
         "{\"song\":{" + ok + ",\"notes\":[{\"sectionNotes\":[{\"note\":[1e12,1,0]}]}]}}",
         "element 0 is not a number in range"},
    };
    // Uses EXPECT throughout, so one wrong message does not hide the results of the remaining
    // cases.
    for (const Refused& c : cases) {
        ChartResult r = ReadChart(c.text, "songs/x/x_output");
        EXPECT_FALSE(r.ok) << c.what;
        // rfind with position 0 can only match at the start, so this is a prefix test: the message
        // must open with the name given to ReadChart.
        EXPECT_EQ(r.error.rfind("songs/x/x_output: ", 0), 0u) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.problem), std::string::npos) << c.what << ": " << r.error;
        // The message must stay on one line, also for text that is not JSON at all.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.what;
    }
}

TEST(Chart, AcceptsWhatTheFormatAllows) {
    // Extra keys, extra triple elements, fractional times and a missing mustHitSection.
    std::string text = R"({"abc":"1","song":{"bpm":150,"speed":1.5,"player2":"dad","x":[1],
        "notes":[{"sectionNotes":[{"note":[250.7,5,99.9,"extra"]}],"lengthInSteps":16}]}})";
    // Without mustHitSection the section counts as false, so direction 5 lands in the player's
    // list.
    ChartResult r = ReadChart(text, "c");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.data.musicNotes_musthit.size(), 1u);
    // Times lose their fraction instead of being rounded: 250.7 becomes 250, and the length 99.9
    // becomes 99.
    EXPECT_EQ(r.data.musicNotes_musthit[0].start, 250.0f);
    EXPECT_EQ(r.data.musicNotes_musthit[0].length, 99.0f);
    EXPECT_EQ(r.data.bmp, 150.0f);
}

TEST(SongPaths, FollowTheFolderRules) {
    using namespace SongPaths;
    // Normal is the mode without a suffix; the folder name is used twice, once as the folder and
    // once as the start of the file name.
    EXPECT_EQ(Chart("tamberlo", SongDifficultMode::Normal), "songs/tamberlo/tamberlo_output");
    EXPECT_EQ(Chart("tamberlo", SongDifficultMode::Easy), "songs/tamberlo/tamberlo-easy_output");
    EXPECT_EQ(Chart("tamberlo", SongDifficultMode::Difficult),
              "songs/tamberlo/tamberlo-hard_output");
    // The cast value 7 gets the same path as Difficult, so an unexpected mode still gives a usable
    // path.
    EXPECT_EQ(Chart("tamberlo", static_cast<SongDifficultMode>(7)),
              "songs/tamberlo/tamberlo-hard_output");
    EXPECT_EQ(Inst("tamberlo"), "songs/tamberlo/Inst");
    EXPECT_EQ(Voices("tamberlo"), "songs/tamberlo/Voices");
    EXPECT_EQ(Character("dad"), "chars/dad/dad");
    EXPECT_EQ(CharacterIcon("dad"), "chars/dad/icon");
    EXPECT_EQ(Thumbnail("dad", "thumb"), "chars/dad/thumb");
    EXPECT_EQ(ModeFromDiff(0), SongDifficultMode::Easy);
    EXPECT_EQ(ModeFromDiff(2), SongDifficultMode::Difficult);
}

// Joins the path rules to the real content: each path SongPaths builds is loaded relative to the
// content root and then parsed by ReadChart.
TEST(SongPaths, TheDemoSongsThreeChartsLoadByThePathRulesAndFolderNamesStayInside) {
    // Charts are written from the song's score by the content build.
    engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    std::vector<std::string> texts;
    for (auto mode :
         {SongDifficultMode::Easy, SongDifficultMode::Normal, SongDifficultMode::Difficult}) {
        auto chart = engine::Resources::Load<engine::TextAsset>(SongPaths::Chart("tutorial", mode));
        // Stops here if the asset is missing, because the next line dereferences it; the path is
        // printed to show which mode failed.
        ASSERT_NE(chart, nullptr) << SongPaths::Chart("tutorial", mode);
        ChartResult r = ReadChart(chart->text(), chart->name());
        EXPECT_TRUE(r.ok) << r.error;
        // Keeps a copy of the text, as the loaded asset's handle goes out of scope with each pass
        // of the loop.
        texts.emplace_back(chart->text());
    }
    // Neighbouring difficulties must differ, which would catch one chart being served for two
    // modes.
    EXPECT_NE(texts[0], texts[1]);
    EXPECT_NE(texts[1], texts[2]);
    // A folder name from the catalogue cannot lead the loader out of the content folder.
    engine::LogCapture log;
    // The name is pasted in twice, giving a path that begins songs/../../tutorial. The first ".."
    // cancels "songs" and the second climbs above the root.
    EXPECT_EQ(engine::Resources::Load<engine::TextAsset>(
                  SongPaths::Chart("../../tutorial", SongDifficultMode::Normal)),
              nullptr);
    // The root is shared by the whole process, so it is cleared again for the tests that follow.
    engine::Resources::SetRoot({});
}

// Travel time is the height between spawn and target in lane 0, divided by the chart's speed and
// multiplied by one third.
TEST(Chart, TempoAndTravelTimeComeFromTheChartAndTheLaneZeroHeights) {
    {
        // Heights 8 and -4 are 12 apart, so speed 1 gives 12 ÷ 1 × 1/3 = 4.
        playtest::PlayHarness moved({8, -4});
        ASSERT_TRUE(moved.Load(ChartJson({{true, {{100, 0, 0}}}}, 120, 1.0)));
        EXPECT_FLOAT_EQ(moved.reader().speedMove(), 4.0f);
    }
    playtest::PlayHarness h;
    // These are the values before any chart is loaded; the load below must replace both.
    EXPECT_EQ(h.reader().bmp(), 120.0f);
    EXPECT_EQ(h.reader().speedMove(), 2.0f);
    ASSERT_TRUE(h.Load(ChartJson({{true, {{100, 0, 0}}}}, 150, 2.0)));
    EXPECT_EQ(h.reader().bmp(), 150.0f);
    EXPECT_FLOAT_EQ(h.reader().speedMove(), 1.0f);  // |4 − (−2)| ÷ 2 × 1/3

    // Only the vertical distance counts: moving lane 0's target sideways changes nothing.
    h.field.reader->targetRender[0]->transform()->SetPosition({50, -2, 0});
    // Loads again because the travel time is worked out during loading, so the moved target has no
    // effect until then. The height is still 6, giving 6 ÷ 3 × 1/3, about 0.67.
    ASSERT_TRUE(h.Load(ChartJson({{true, {{100, 0, 0}}}}, 120, 3.0)));
    EXPECT_FLOAT_EQ(h.reader().speedMove(), 6.0f / 3.0f * 0.33333334f);
}

}  // namespace
