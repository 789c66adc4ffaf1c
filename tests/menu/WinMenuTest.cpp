// The win panel's suggestions: the songs after the one won, in catalogue order across tabs,
// locked ones too, at most seven, none after the last song; cells cloned from the templates in
// turn, rebuilt on each win; a chosen one becomes the selected song and reloads the play scene.
#include "menu/MenuTestSupport.h"
#include "menu/WinMenu.h"
#include "catalogue/ScoreManager.h"
#include "catalogue/SongData.h"

#include "platform/headless/HeadlessRunner.h"
#include "platform/prefs.h"

#include <gtest/gtest.h>

namespace menu {
namespace {

using catalogue::MenuLoadSong;
using catalogue::ScoreManager;
using catalogue::SongData;
using namespace menu::testing;

class WinMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::PreferenceStore::DeleteAll();
        e.MakeCurrent();
        e.RegisterScene("GamePlay", [this](engine::Engine& en) {
            ++playLoads;
            en.CreateObject("Progress")->AddComponent<ScoreManager>();
            engine::GameObject* panel = en.CreateObject("Win panel");
            engine::GameObject* content = en.CreateObject("Content", panel->transform());
            for (const char* name : {"Template A", "Template B"}) {
                MenuCell* t = BuildCell(en, content->transform(), name);
                t->gameObject()->SetActive(false);
                templates.emplace_back(t->gameObject());
            }
            note = en.CreateObject("Last song", panel->transform());
            winMenu = panel->AddComponent<WinMenu>();
            winMenu->cellTemplates = templates;
            winMenu->emptyNote = engine::Ref<engine::GameObject>(note);
        });
        ASSERT_TRUE(e.LoadSceneImmediately("GamePlay"));
        // Tab A: a1 to a5; tab B: b1 to b4, b2 and b4 locked.
        Strings a, b;
        for (int i = 1; i <= 5; ++i)
            a.push_back(Item(fmt::format("a{}", i), 1, 0, "", true));
        for (int i = 1; i <= 4; ++i)
            b.push_back(Item(fmt::format("b{}", i), 1, 0, "", i % 2 == 1));
        LoadCatalogue(File({Tab("A", a), Tab("B", b)}));
    }
    void TearDown() override {
        SongData::SetSong(nullptr);
        engine::PreferenceStore::DeleteAll();
    }

    catalogue::MenuSong Won(const std::string& folder) {
        catalogue::MenuSong s;
        s.song = folder;
        s.diff = 1;
        return s;
    }
    Strings Shown() const {
        Strings out;
        for (const auto& c : winMenu->ListCell)
            out.push_back(c->text->text);
        return out;
    }

    engine::Engine e;
    engine::HeadlessRunner runner{e, 1.0 / 60};
    WinMenu* winMenu = nullptr;
    engine::GameObject* note = nullptr;
    std::vector<engine::Ref<engine::GameObject>> templates;
    int playLoads = 0;
};

TEST_F(WinMenuTest, SuggestsTheSongsThatFollowInCatalogueOrder) {
    struct Case {
        const char* name;
        std::string won;
        Strings shown;
    };
    const std::vector<Case> cases = {
        {"the catalogue's last song: none", "b4", {}},
        {"the fourth-last: three", "b1", {"b2", "b3", "b4"}},
        {"across the tab boundary, locked songs included",
         "a3",
         {"a4", "a5", "b1", "b2", "b3", "b4"}},
        {"at most seven", "a1", {"a2", "a3", "a4", "a5", "b1", "b2", "b3"}},
        {"a song the catalogue does not list", "zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        winMenu->GenerateNextCells(Won(c.won));
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(note->activeSelf(), c.shown.empty());
        runner.RunFrame();
    }
}

TEST_F(WinMenuTest, CellsAreFreshClonesOfTheTemplatesInTurnShowingTheStore) {
    ScoreManager::manager->SetStar(Won("b2"), 2);
    winMenu->GenerateNextCells(Won("a4"));  // a5, b1, b2, b3, b4
    ASSERT_EQ(winMenu->ListCell.size(), 5u);
    std::vector<engine::Ref<MenuCell>> first = winMenu->ListCell;
    for (size_t i = 0; i < first.size(); ++i) {
        MenuCell* cell = first[i].get();
        engine::GameObject* templ = templates[i % 2].get();
        EXPECT_EQ(cell->templateObject.get(), templ) << i;
        EXPECT_NE(cell->gameObject(), templ);
        EXPECT_EQ(cell->transform()->parent(), templ->transform()->parent());
        EXPECT_TRUE(cell->gameObject()->activeSelf());
        EXPECT_FALSE(templ->activeSelf());
    }
    EXPECT_EQ(StarsShown(*first[2]), 2);  // b2
    EXPECT_EQ(StarsShown(*first[1]), 0);
    // The next win replaces them: the old cells leave the list at once and are gone after the
    // frame.
    winMenu->GenerateNextCells(Won("b2"));
    EXPECT_EQ(Shown(), (Strings{"b3", "b4"}));
    for (const auto& old : first)
        EXPECT_EQ(old->transform()->parent(), nullptr);
    runner.RunFrame();
    for (const auto& old : first)
        EXPECT_FALSE(old);
    EXPECT_EQ(templates[0]->transform()->parent()->childCount(), 4);  // two templates, two cells
}

TEST_F(WinMenuTest, ChoosingASuggestionPlaysItInANewPlayScene) {
    winMenu->GenerateNextCells(Won("a2"));
    ASSERT_FALSE(winMenu->ListCell.empty());
    const SongRef chosen = winMenu->ListCell[1]->song;  // a4
    ASSERT_EQ(chosen->song, "a4");
    winMenu->ListCell[1]->realClickMe();
    EXPECT_EQ(SongData::Song(), chosen);
    // The same record the catalogue holds, not a copy.
    EXPECT_EQ(SongData::Song().get(), MenuLoadSong::allTabs.tabs[0].items[3].get());
    EXPECT_EQ(playLoads, 1);
    runner.RunFrame();
    EXPECT_EQ(playLoads, 2);
    EXPECT_EQ(e.activeSceneName(), "GamePlay");
}

}  // namespace
}  // namespace menu
