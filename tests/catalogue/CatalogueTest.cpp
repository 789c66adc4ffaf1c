// The catalogue: the generated tabs in front of the file's, the songs that follow a song, and
// what the reader does with a file it cannot fully use.
#include "menu/MenuTestSupport.h"
#include "catalogue/MenuAllTabs.h"
#include "catalogue/MenuLoadSong.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace catalogue {
namespace {

using namespace menu::testing;

// Every folder exists unless its name starts with "gone".
bool AnyFolder(const std::string& song) {
    return song.rfind("gone", 0) != 0;
}

// Loads text as the menu does.
void Load(const std::string& text) {
    engine::TextAsset asset("catalogue", text);
    MenuLoadSong::LoadSong(&asset, "catalogue.json", AnyFolder);
}

std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (const MenuTab& t : MenuLoadSong::allMenuTabs())
        out.push_back(t.tab);
    return out;
}

TEST(Catalogue, GeneratedTabsComeFirstAndListTheirSongsOncePerListing) {
    struct Case {
        const char* name;
        Strings tabs;
        Strings labels, hot, fresh;
    };
    const std::vector<Case> cases = {
        {"no hot or new songs: both tabs still shown, empty",
         {Tab("A", {Item("a", 0, 0), Item("b", 1, 0)}), Tab("B", {Item("c", 2, 0)})},
         {"HOT", "NEW", "A", "B"},
         {},
         {}},
        {"hot 1 in HOT, hot 2 in NEW, hot 3 in neither",
         {Tab("A", {Item("a", 0, 1), Item("b", 1, 2), Item("c", 1, 3)}),
          Tab("B", {Item("d", 2, 1)})},
         {"HOT", "NEW", "A", "B"},
         {"a", "d"},
         {"b"}},
        {"a song listed in two tabs is in HOT once per listing",
         {Tab("A", {Item("a", 1, 1)}), Tab("B", {Item("a", 1, 1, "a again")})},
         {"HOT", "NEW", "A", "B"},
         {"a", "a again"},
         {}},
        {"tabs named HOT in the file stay the file's own",
         {Tab("HOT", {Item("a", 1, 2)})},
         {"HOT", "NEW", "HOT"},
         {},
         {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(File(c.tabs));
        EXPECT_TRUE(MenuLoadSong::loadError().empty()) << MenuLoadSong::loadError();
        EXPECT_EQ(Labels(), c.labels);
        const auto& all = MenuLoadSong::allMenuTabs();
        EXPECT_EQ(Names(all[0].items), c.hot);
        EXPECT_EQ(Names(all[1].items), c.fresh);
        EXPECT_EQ(Names(MenuLoadSong::hotTab.items), c.hot);
        EXPECT_EQ(Names(MenuLoadSong::newTab.items), c.fresh);
    }
    // The generated tabs share the file's records, and so does the list the menu shows.
    Load(File({Tab("A", {Item("a", 1, 1)})}));
    const auto& all = MenuLoadSong::allMenuTabs();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].items[0].get(), all[2].items[0].get());
    EXPECT_EQ(all[2].items[0].get(), MenuLoadSong::allTabs.tabs[0].items[0].get());
}

TEST(Catalogue, NextSongsFollowInFileOrderAcrossTabsWithoutWrapping) {
    // Tab A: a1..a5; tab B: b1..b5 (b3 at hard); tab C: a3 again at another difficulty.
    Strings a, b;
    for (int i = 1; i <= 5; ++i) {
        a.push_back(Item(fmt::format("a{}", i), 1, i == 3 ? 1 : 0));
        b.push_back(Item(fmt::format("b{}", i), i == 3 ? 2 : 1, 0));
    }
    Load(File({Tab("A", a), Tab("B", b), Tab("C", {Item("a3", 2, 0, "a3 hard")})}));
    const MenuAllTabs& all = MenuLoadSong::allTabs;
    auto song = [](const std::string& folder, int diff) {
        MenuSong s;
        s.song = folder;
        s.diff = diff;
        s.songId = 999;  // not compared
        return s;
    };
    struct Case {
        const char* name;
        MenuSong from;
        int max;
        Strings next;
    };
    const std::vector<Case> cases = {
        {"third of five, then the next tab",
         song("a3", 1),
         7,
         {"a4", "a5", "b1", "b2", "b3", "b4", "b5"}},
        {"fewer than max near the end", song("b4", 1), 7, {"b5", "a3 hard"}},
        {"the last song of the last tab", song("a3", 2), 7, {}},
        {"a folder the file does not list", song("zz", 1), 7, {}},
        {"listed only at another difficulty", song("b3", 1), 7, {}},
        {"max caps the list", song("a1", 1), 2, {"a2", "a3"}},
        {"a later duplicate at another difficulty is taken as it comes",
         song("b5", 1),
         7,
         {"a3 hard"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Names(all.nextSong(c.from, c.max)), c.next);
    }
    // A song taken from the HOT tab is found at its place in its own tab.
    const auto& hot = MenuLoadSong::allMenuTabs()[0].items;
    ASSERT_EQ(Names(hot), Strings{"a3"});
    EXPECT_EQ(Names(all.nextSong(*hot[0], 3)), (Strings{"a4", "a5", "b1"}));
}

TEST(Catalogue, AFileThatCannotBeUsedLeavesEmptyTabsAndTheReason) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // what the message says after the file's name
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"tabs\": [", "catalogue.json: is not JSON: line 1, column 11"},
        {"empty", "", "catalogue.json: is not JSON"},
        {"no tabs", R"({"abc":"x"})", "catalogue.json: has no \"tabs\""},
        {"tabs not a list", R"({"tabs":{"a":1}})", "catalogue.json: \"tabs\" is an object"},
        {"not an object", R"([1,2])", "catalogue.json: is an array"},
        {"too deep", std::string(5000, '[') + std::string(5000, ']'),
         "catalogue.json: is not JSON: nested deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(File({Tab("A", {Item("a", 1, 1)})}));
        engine::LogCapture log;
        Load(c.text);
        EXPECT_EQ(MenuLoadSong::loadError().rfind(c.error, 0), 0u) << MenuLoadSong::loadError();
        EXPECT_EQ(Labels(), (Strings{"HOT", "NEW"}));
        EXPECT_TRUE(MenuLoadSong::allMenuTabs()[0].items.empty());
        EXPECT_TRUE(MenuLoadSong::allTabs.tabs.empty());
        EXPECT_TRUE(log.Contains(MenuLoadSong::loadError()));
    }
    // A missing file says so.
    MenuLoadSong::LoadSong(nullptr, "catalogue.json");
    EXPECT_EQ(MenuLoadSong::loadError().rfind("catalogue.json: missing", 0), 0u);
    // A good file afterwards clears the message.
    Load(File({Tab("A", {Item("a", 1, 1)})}));
    EXPECT_TRUE(MenuLoadSong::loadError().empty());
}

TEST(Catalogue, EntriesThatCannotBeUsedAreNamedAndLeftOutAndTheRestShown) {
    const std::string text = File({
        Tab("POP", {Item("a", 1, 1), Item("b", 3, 1, "Too Hard"), Item("c", -1, 0, "Below"),
                    Item("gone-away", 1, 2, "Lost"), R"({"name":"Typed","diff":"hard"})",
                    R"("just text")", Item("../etc", 1, 0, "Escape"), Item("d", 2, 2)}),
        R"({"tab":"Empty"})",
        R"({"tab":"Bad items","items":7})",
        "42",
        Tab("LAST", {Item("e", 0, 0)}),
    });
    engine::LogCapture log;
    engine::TextAsset asset("catalogue", text);
    // The pack's own folder check refuses a name that is not a plain folder name.
    MenuLoadSong::LoadSong(&asset, "catalogue.json",
                           [](const std::string& s) { return engine::IsPlainName(s) && AnyFolder(s); });
    EXPECT_TRUE(MenuLoadSong::loadError().empty());
    EXPECT_EQ(Labels(), (Strings{"HOT", "NEW", "POP", "Empty", "Bad items", "LAST"}));
    const auto& all = MenuLoadSong::allMenuTabs();
    EXPECT_EQ(Names(all[2].items), (Strings{"a", "d"}));
    EXPECT_EQ(Names(all[0].items), Strings{"a"});
    EXPECT_EQ(Names(all[1].items), Strings{"d"});
    EXPECT_EQ(Names(all[5].items), Strings{"e"});
    const Strings expected = {
        "catalogue.json: tab 1 (\"POP\") item 2 (\"Too Hard\"): diff 3 is not 0, 1 or 2; left out",
        "catalogue.json: tab 1 (\"POP\") item 3 (\"Below\"): diff -1 is not 0, 1 or 2; left out",
        "catalogue.json: tab 1 (\"POP\") item 4 (\"Lost\"): songs/gone-away is no song folder of "
        "the pack; left out",
        "catalogue.json: tab 1 (\"POP\") item 5: field 'diff'",
        "catalogue.json: tab 1 (\"POP\") item 6: is a string, not a song; left out",
        "catalogue.json: tab 1 (\"POP\") item 7 (\"Escape\"): songs/../etc is no song folder of "
        "the pack; left out",
        "catalogue.json: tab 3 (\"Bad items\"): \"items\" is an integer, not a list of songs",
        "catalogue.json: tab 4: is an integer, not a tab; left out",
    };
    const Strings& problems = MenuLoadSong::problems();
    ASSERT_EQ(problems.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(problems[i].rfind(expected[i], 0), 0u) << problems[i];
        EXPECT_TRUE(log.Contains(problems[i]));
    }
}

TEST(Catalogue, ThePacksCatalogueReadsWholeAgainstItsFolders) {
    engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    engine::Asset<engine::TextAsset> file("catalogue");
    file.Resolve();
    MenuLoadSong::LoadSong(file);
    engine::Resources::SetRoot({});
    EXPECT_TRUE(MenuLoadSong::loadError().empty()) << MenuLoadSong::loadError();
    EXPECT_TRUE(MenuLoadSong::problems().empty());
    ASSERT_GE(MenuLoadSong::allMenuTabs().size(), 3u);
    EXPECT_FALSE(MenuLoadSong::hotTab.items.empty());
    // A folder missing from the pack is named with the file as the author knows it.
    EXPECT_FALSE(SongFolderInPack("no-such-song"));
    EXPECT_FALSE(SongFolderInPack("../songs"));
    EXPECT_FALSE(SongFolderInPack(""));
}

}  // namespace
}  // namespace catalogue
