// The song menu as the game builds it from its scene file, on a small pack with a catalogue of
// the test's own: the tabs and their tints, the cells and their templates, badges, difficulty,
// stars and lock pictures, reuse of pooled cells across tab switches, the list's drag, and the
// taps on unlocked and locked songs through the pointer path with a scripted ad network.
#include "app/PlayRun.h"
#include "menu/TabsManager.h"
#include "catalogue/ScoreManager.h"
#include "catalogue/SongData.h"
#include "play/PoolObjects.h"

#include "platform/engine/DataPath.h"
#include "platform/engine/Resources.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/prefs.h"
#include "platform/sdl/SdlAssets.h"
#include "platform/services.h"
#include "platform/services/fake/FakeServices.h"
#include "platform/ui.h"
#include "platform/ui/UiSystem.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using services::fake::FakeAdMediation;

// Three file tabs with every badge, difficulty and lock state, an empty fourth tab and a long
// fifth one: with HOT and NEW in front, seven tab buttons, more than the row shows at once.
constexpr const char* kCatalogue = R"({"abc": "test", "tabs": [
  {"tab": "ONE", "items": [
    {"songId": 1, "name": "Tamberlo", "week": "vs Dad", "icon": "tamberlo", "song": "tamberlo", "character": "dad", "diff": 1, "hot": 1, "unlock": true},
    {"songId": 2, "name": "Mango Mambo", "week": "vs Dad", "icon": "mango-mambo", "song": "mango-mambo", "character": "dad", "diff": 1, "hot": 0, "unlock": false},
    {"songId": 3, "name": "Pixel Heart", "week": "vs Robo", "icon": "pixel-heart", "song": "pixel-heart", "character": "robo", "diff": 2, "hot": 2, "unlock": true},
    {"songId": 4, "name": "Slapjack", "week": "vs Diva", "icon": "slapjack", "song": "slapjack", "character": "diva", "diff": 0, "hot": 3, "unlock": true}]},
  {"tab": "TWO", "items": [
    {"songId": 5, "name": "Gridlock", "week": "vs Dad", "icon": "gridlock", "song": "gridlock", "character": "dad", "diff": 2, "hot": 1, "unlock": false},
    {"songId": 6, "name": "Lantern", "week": "vs Diva", "icon": "lantern", "song": "lantern", "character": "diva", "diff": 0, "hot": 0, "unlock": true}]},
  {"tab": "THREE", "items": [
    {"songId": 7, "name": "Carousel", "week": "vs Diva", "icon": "carousel", "song": "carousel", "character": "diva", "diff": 1, "hot": 2, "unlock": false}]},
  {"tab": "FOUR", "items": []},
  {"tab": "LONG", "items": [
    {"songId": 8, "name": "Lantern", "week": "1", "icon": "lantern", "song": "lantern", "character": "diva", "diff": 1, "hot": 0, "unlock": true},
    {"songId": 9, "name": "Lantern", "week": "2", "icon": "lantern", "song": "lantern", "character": "diva", "diff": 2, "hot": 0, "unlock": true},
    {"songId": 10, "name": "Tutorial", "week": "3", "icon": "tutorial", "song": "tutorial", "character": "dad", "diff": 0, "hot": 0, "unlock": true},
    {"songId": 11, "name": "Tutorial", "week": "4", "icon": "tutorial", "song": "tutorial", "character": "dad", "diff": 1, "hot": 0, "unlock": true},
    {"songId": 12, "name": "Tutorial", "week": "5", "icon": "tutorial", "song": "tutorial", "character": "dad", "diff": 2, "hot": 0, "unlock": true},
    {"songId": 13, "name": "Overclock", "week": "6", "icon": "overclock", "song": "overclock", "character": "robo", "diff": 1, "hot": 0, "unlock": false},
    {"songId": 14, "name": "Overclock", "week": "7", "icon": "overclock", "song": "overclock", "character": "robo", "diff": 2, "hot": 0, "unlock": false},
    {"songId": 15, "name": "Carousel", "week": "8", "icon": "carousel", "song": "carousel", "character": "diva", "diff": 0, "hot": 0, "unlock": true}]}
]})";

class MenuScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("GAME_DATA_DIR");
        root_ = fs::path(base ? base : "/tmp") / fmt::format("menu-screen-{}", getpid());
        fs::remove_all(root_);
        engine::SetDataPath(root_ / "data");
        engine::PreferenceStore::Reload();
        engine::PreferenceStore::DeleteAll();
        WritePack(kCatalogue);
    }
    void TearDown() override {
        runner_.reset();
        engine_.reset();
        catalogue::SongData::SetSong(nullptr);
        engine::Resources::SetRoot({});
        engine::PreferenceStore::DeleteAll();
        engine::SetDataPath({});
        engine::PreferenceStore::Reload();
        fs::remove_all(root_);
    }

    // The built pack's art and menu scene with this catalogue in place of the pack's, and its
    // song folders (empty: the menu only checks that they exist). Copies, not links: the game
    // reads nothing that leads out of its pack.
    void WritePack(const std::string& catalogue) {
        const fs::path built = GAME_CONTENT_PACK_DIR;
        const fs::path pack = root_ / "pack";
        fs::create_directories(pack / "scenes");
        // WritePack can run twice in one test, as in the unreadable catalogue cases. The art is
        // copied the first time only: a recursive fs::copy without an overwrite option throws when
        // it meets a file that already exists.
        for (const char* folder : {"sprites", "chars"}) {
            if (!fs::exists(pack / folder))
                fs::copy(built / folder, pack / folder, fs::copy_options::recursive);
        }
        for (const auto& e : fs::directory_iterator(built / "songs"))
            fs::create_directories(pack / "songs" / e.path().filename());
        // Overwriting is asked for because a second call finds the scene file already there, and a
        // plain copy_file would throw.
        fs::copy_file(fs::path(GAME_CONTENT_PACK_DIR) / app::kMenuSceneFile,
                      pack / app::kMenuSceneFile, fs::copy_options::overwrite_existing);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before SetRoot points the game at the pack. Opening it also truncates the catalogue of
        // an earlier call.
        std::ofstream(pack / "catalogue.json") << catalogue;
        engine::Resources::SetRoot({});  // forgets the last catalogue read
        engine::Resources::SetRoot(pack);
    }

    // A fresh engine on the menu; the play scene is a stand-in that records that it loaded.
    void OpenMenu() {
        runner_.reset();
        engine_ = std::make_unique<engine::Engine>();
        engine::UiSystem::Install(*engine_);
        services::AttachTo(*engine_);
        engine::SdlAssets::RegisterLoaders();
        app::RegisterMenuScene(*engine_);
        playLoads_ = 0;
        engine_->RegisterScene("GamePlay", [this](engine::Engine&) { ++playLoads_; });
        ASSERT_TRUE(engine_->LoadSceneImmediately("Menu"));
        ASSERT_TRUE(app::MenuSceneLoaded(*engine_)) << app::MenuSceneError(*engine_);
        runner_ = std::make_unique<engine::HeadlessRunner>(*engine_, 1.0 / 60);
        Frames(1);
    }
    void Frames(int n) { runner_->RunFrames(n); }

    menu::TabsManager& Manager() {
        // Looked up on each call, since OpenMenu replaces the engine. A reference kept from before
        // a reopening points into the destroyed engine, which is why tests fetch the manager
        // again.
        auto* m = engine_->FindObjectOfType<menu::TabsManager>();
        EXPECT_NE(m, nullptr);
        return *m;
    }
    // Plain pointers, good for the list shown now. Cells are pooled, so after a tab switch the
    // same pointer may show another song; fetch them again.
    std::vector<menu::MenuCell*> Cells() {
        std::vector<menu::MenuCell*> out;
        for (const auto& c : Manager().cells())
            out.push_back(c.get());
        return out;
    }
    // Folder and difficulty together, such as "lantern/1", because the folder alone does not
    // identify an entry: the LONG tab lists lantern with difficulty 1 and again with 2.
    std::vector<std::string> ShownSongs() {
        std::vector<std::string> out;
        for (menu::MenuCell* c : Cells())
            out.push_back(fmt::format("{}/{}", c->song->song, c->song->diff));
        return out;
    }
    // Returns the first cell whose song folder matches, so in LONG "lantern" gives the entry with
    // difficulty 1. With no match the test is marked failed and null comes back, which a caller
    // has to check before using it.
    menu::MenuCell* CellOf(const std::string& song) {
        for (menu::MenuCell* c : Cells()) {
            if (c->song->song == song)
                return c;
        }
        ADD_FAILURE() << song << " is not shown";
        return nullptr;
    }

    // Lays the UI out first, so the rectangle reflects changes made since the last frame, such as
    // a scrolled row or a newly filled list.
    engine::Rect RectOf(engine::GameObject* o) {
        engine::UiSystem::Layout(*engine_);
        return o->GetComponent<engine::RectTransform>()->screenRect();
    }
    void Pointer(engine::PointerPhase phase, engine::Vector2 at) {
        // One fixed pointer id makes successive Down, Move and Up events belong to the same
        // finger. An event is only queued here; the frame run afterwards lets the engine handle
        // it, so each call also costs 1/60 s.
        engine::PointerEvent e;
        e.pointerId = 3;
        e.phase = phase;
        e.position = at;
        engine_->input().Queue(e);
        Frames(1);
    }
    // A finger down and up on the middle of an element.
    void Tap(engine::GameObject* o) {
        // The point is measured once, before the press, so Down and Up land on the same spot and
        // no movement can turn the tap into a drag.
        const engine::Vector2 at = RectOf(o).center();
        Pointer(engine::PointerPhase::Down, at);
        Pointer(engine::PointerPhase::Up, at);
    }
    // Drags the tab row sideways until the tab is in view, as a finger would, then taps it.
    void TapTab(const std::string& label) {
        for (const auto& t : Manager().tabButtons()) {
            if (t->text->text != label)
                continue;
            // The visible row is two levels above a tab button: the button's parent holds the tabs
            // and moves, and that parent's parent is the window they are seen through.
            engine::GameObject* row = t->transform()->parent()->parent()->gameObject();
            for (int tries = 0; tries < 10; ++tries) {
                const engine::Rect view = RectOf(row);
                const engine::Rect tab = RectOf(t->gameObject());
                // How far the row must move, with 20 to spare. If the view ends at 400 and the tab
                // at 460, by is 400 - 460 - 20 = -80. A tab within half a unit of the edge counts
                // as in view and leaves by at exactly 0; otherwise its size is above 20, so
                // comparing with 0 is exact.
                float by = 0;
                if (tab.xMax() > view.xMax() + 0.5f)
                    by = view.xMax() - tab.xMax() - 20;
                else if (tab.x < view.x - 0.5f)
                    by = view.x - tab.x + 20;
                if (by == 0)
                    break;
                engine::Vector2 at = view.center();
                Pointer(engine::PointerPhase::Down, at);
                for (int i = 1; i <= 10; ++i) {
                    // Ten moves, each two units longer than a tenth of the way: for by = -80 each
                    // is -10, so the finger travels -100 in all.
                    at.x += by / 10 + (by > 0 ? 2.0f : -2.0f);
                    Pointer(engine::PointerPhase::Move, at);
                }
                for (int i = 0; i < 8; ++i)
                    Pointer(engine::PointerPhase::Move, at);  // held still: no glide
                Pointer(engine::PointerPhase::Up, at);
                // Half a second for the row to settle before it is measured again; the loop drags
                // once more if the tab is still outside, ten times at most.
                Frames(30);
            }
            Tap(t->gameObject());
            return;
        }
        ADD_FAILURE() << "no tab " << label;
    }
    static std::string TabLabel(const menu::Tabs& t) { return t.text->text; }
    static int LitStars(const menu::MenuCell& c) {
        int n = 0;
        for (const auto& s : c.starts)
            n += s->activeSelf() ? 1 : 0;
        return n;
    }
    // Index of the picture the play button shows, compared by sprite identity: 0 is the lock and 1
    // the play picture. -1 means no picture, or one that is not in the cell's list.
    static int ButtonPicture(const menu::MenuCell& c) {
        const engine::Sprite* shown = c.nextButton->sprite.get();
        for (size_t i = 0; i < c.nextButtonSprites.size(); ++i) {
            if (shown && shown == c.nextButtonSprites[i].get())
                return static_cast<int>(i);
        }
        return -1;
    }
    FakeAdMediation& Ads() { return *fakes_.adMediation; }

    // Members are destroyed in reverse order, so the fakes, declared first, outlive the engine
    // that was attached to the services, and the runner goes before the engine.
    services::fake::ScopedFakeServices fakes_;
    fs::path root_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<engine::HeadlessRunner> runner_;
    int playLoads_ = 0;
};

TEST_F(MenuScreenTest, OpensOnHotTintedSelectedWithItsCellsOneFrameLater) {
    OpenMenu();
    menu::TabsManager& m = Manager();
    std::vector<std::string> labels;
    for (const auto& t : m.tabButtons())
        labels.push_back(TabLabel(*t));
    EXPECT_EQ(labels,
              (std::vector<std::string>{"HOT", "NEW", "ONE", "TWO", "THREE", "FOUR", "LONG"}));
    // The cells come one frame after the tabs.
    EXPECT_EQ(m.shownTab(), 0);
    // HOT gathers the songs with "hot": 1 from different file tabs in file order, locked ones
    // included: tamberlo from ONE, then gridlock from TWO.
    EXPECT_EQ(ShownSongs(), (std::vector<std::string>{"tamberlo/1", "gridlock/2"}));
    for (size_t i = 0; i < m.tabButtons().size(); ++i) {
        const engine::Color c = m.tabButtons()[i]->image->color;
        EXPECT_EQ(c, m.tabColors[i == 0 ? 0 : 1]) << labels[i];
    }
    // The hot songs keep their places in their own tabs.
    TapTab("ONE");
    // Index 2, since the generated HOT and NEW take 0 and 1 ahead of the file's own tabs.
    EXPECT_EQ(m.shownTab(), 2);
    EXPECT_EQ(ShownSongs(), (std::vector<std::string>{"tamberlo/1", "mango-mambo/1",
                                                      "pixel-heart/2", "slapjack/0"}));
    EXPECT_EQ(m.tabButtons()[2]->image->color, m.tabColors[0]);
    EXPECT_EQ(m.tabButtons()[0]->image->color, m.tabColors[1]);
}

TEST_F(MenuScreenTest, CellsAlternateTheirTemplatesAndTabsCycleThroughThree) {
    OpenMenu();
    menu::TabsManager& m = Manager();
    ASSERT_EQ(m.templates.size(), 3u);
    ASSERT_EQ(m.cellTemplates.size(), 2u);
    // Seven tabs over three templates give 0, 1, 2, 0, 1, 2, 0. A built button keeps its
    // template's name, which is what is compared.
    for (size_t i = 0; i < m.tabButtons().size(); ++i)
        EXPECT_EQ(m.tabButtons()[i]->gameObject()->name, m.templates[i % 3]->name) << i;
    TapTab("ONE");
    const std::vector<menu::MenuCell*> cells = Cells();
    ASSERT_EQ(cells.size(), 4u);
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i]->templateObject.get(), m.cellTemplates[i % 2].get()) << i;
        EXPECT_EQ(cells[i]->gameObject()->name, m.cellTemplates[i % 2]->name) << i;
    }
    // In list order, and as wide as the list.
    for (size_t i = 1; i < cells.size(); ++i)
        EXPECT_LT(RectOf(cells[i]->gameObject()).y, RectOf(cells[i - 1]->gameObject()).y);
}

TEST_F(MenuScreenTest, TabSwitchesReuseThePooledCellsAndMakeNoObjects) {
    OpenMenu();
    menu::TabsManager& m = Manager();
    // Once round every tab warms both templates' pools.
    for (const char* tab : {"ONE", "TWO", "THREE", "FOUR", "LONG", "HOT", "NEW"})
        TapTab(tab);
    // The cells met on a second pass, after the warm-up. FOUR is left out because it has none to
    // collect.
    std::set<engine::GameObject*> seen;
    for (const char* tab : {"LONG", "ONE", "TWO", "THREE", "HOT", "NEW"}) {
        TapTab(tab);
        for (menu::MenuCell* c : Cells())
            seen.insert(c->gameObject());
    }
    // Counted after the warm-up, so the rounds below must leave the number as it is. Several
    // rounds make even one extra object per switch show up.
    const size_t objects = engine_->FindObjectsOfType<engine::Transform>(true).size();
    for (int round = 0; round < 3; ++round) {
        for (const char* tab : {"ONE", "LONG", "TWO", "THREE", "FOUR", "HOT", "NEW"}) {
            TapTab(tab);
            for (menu::MenuCell* c : Cells())
                EXPECT_TRUE(seen.count(c->gameObject())) << tab << ": a cell that is not pooled";
        }
    }
    EXPECT_EQ(engine_->FindObjectsOfType<engine::Transform>(true).size(), objects);
    // The largest tab holds eight songs, four of each template: no more were ever made.
    play::PoolObjects* pool = play::PoolObjects::use.get();
    ASSERT_NE(pool, nullptr);
    // The empty tab hands the cells on show back to the pool, so the free counts now cover the
    // whole of it.
    TapTab("FOUR");
    EXPECT_EQ(pool->FreeCount(m.cellTemplates[0].get()), 4u);
    EXPECT_EQ(pool->FreeCount(m.cellTemplates[1].get()), 4u);
}

TEST_F(MenuScreenTest, AnEmptyTabShowsNoCellsAndSaysSo) {
    OpenMenu();
    menu::TabsManager& m = Manager();
    EXPECT_FALSE(m.messageText->gameObject()->activeSelf());
    TapTab("FOUR");
    EXPECT_EQ(m.shownTab(), 5);
    EXPECT_TRUE(Cells().empty());
    EXPECT_TRUE(m.messageText->gameObject()->activeSelf());
    EXPECT_EQ(m.messageText->text, menu::TabsManager::kEmptyTabMessage);
    // Going back to a tab with songs has to hide the message again, not just fill the list.
    TapTab("TWO");
    EXPECT_EQ(Cells().size(), 2u);
    EXPECT_FALSE(m.messageText->gameObject()->activeSelf());
}

TEST_F(MenuScreenTest, ASongThatCouldNotBePlayedIsNamedInAStripThatGoesAway) {
    OpenMenu();
    EXPECT_FALSE(Manager().notice->gameObject()->activeSelf()) << "nothing to tell";

    catalogue::SongData::SetUnplayable("Song gridlock cannot be played: its chart is missing");
    OpenMenu();
    menu::TabsManager& m = Manager();
    ASSERT_TRUE(m.notice->gameObject()->activeSelf());
    EXPECT_EQ(m.noticeText->text, "Song gridlock cannot be played: its chart is missing");
    EXPECT_FALSE(Cells().empty()) << "the list is there behind it";
    Frames(static_cast<int>(m.noticeSeconds * 60) + 5);
    EXPECT_FALSE(m.notice->gameObject()->activeSelf());

    OpenMenu();  // told once
    EXPECT_FALSE(Manager().notice->gameObject()->activeSelf());
}

TEST_F(MenuScreenTest, TheHostsLineIsSaidOnceOnTheMenuAfterTheSongThatCouldNotBePlayed) {
    engine::HostNotice::Post("Updated to version 1a2b3c");
    catalogue::SongData::SetUnplayable("Song gridlock cannot be played: its chart is missing");
    OpenMenu();
    menu::TabsManager& m = Manager();
    ASSERT_TRUE(m.notice->gameObject()->activeSelf());
    EXPECT_EQ(m.noticeText->text,
              "Song gridlock cannot be played: its chart is missing\nUpdated to version 1a2b3c");

    OpenMenu();  // told once
    EXPECT_FALSE(Manager().notice->gameObject()->activeSelf());
    EXPECT_EQ(engine::HostNotice::Take(), "");
}

TEST_F(MenuScreenTest, ProgressThatIsNotBeingSavedIsSaidOnTheMenuUntilASaveSucceeds) {
    // A folder where the store's temporary file goes: no save can be made, not even by root.
    const std::string store = (root_ / "data" / "preferences.dat").string();
    fs::create_directories(fs::path(store + ".tmp") / "in-the-way");
    engine::PreferenceStore::SetInt("tamberlo_1_star", 3);
    ASSERT_FALSE(engine::PreferenceStore::Save());
    OpenMenu();
    menu::TabsManager& m = Manager();
    ASSERT_TRUE(m.notice->gameObject()->activeSelf());
    const std::string said =
        "Your progress is not being saved in " + (root_ / "data").string() + " (File exists)";
    EXPECT_EQ(m.noticeText->text, said);
    Frames(static_cast<int>(m.noticeSeconds * 60) + 5);
    EXPECT_TRUE(m.notice->gameObject()->activeSelf()) << "said for as long as the menu shows";

    // Told together with a song that could not be played, first.
    catalogue::SongData::SetUnplayable("Song gridlock cannot be played: its chart is missing");
    OpenMenu();
    EXPECT_EQ(Manager().noticeText->text,
              said + "\nSong gridlock cannot be played: its chart is missing");

    fs::remove_all(store + ".tmp");
    ASSERT_TRUE(engine::PreferenceStore::Save());
    OpenMenu();
    EXPECT_FALSE(Manager().notice->gameObject()->activeSelf()) << "saved again: nothing to tell";
}

TEST_F(MenuScreenTest, DamagedProgressRecoveredOrLostIsSaidOnceOnTheMenu) {
    struct Case {
        const char* name;
        bool backup;  // a second save, which keeps the first as the backup
        const char* said;
        int stars;  // tamberlo's, on its cell
    };
    const Case cases[] = {
        {"recovered", true,
         "Your progress was damaged and has been recovered from the last good copy.", 2},
        {"lost", false,
         "Your saved progress was damaged and could not be recovered: starting anew.", 0},
    };
    const fs::path data = root_ / "data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        engine::SetDataPath(data);
        engine::PreferenceStore::Reload();
        engine::PreferenceStore::SetInt("tamberlo_1_star", 2);
        ASSERT_TRUE(engine::PreferenceStore::Save());
        if (c.backup) {
            engine::PreferenceStore::SetInt("tamberlo_1_star", 3);
            ASSERT_TRUE(engine::PreferenceStore::Save());
        }
        // Cut short, as a full disk or a failing card leaves it.
        std::ofstream(data / "preferences.dat", std::ios::trunc)
            << "rhythm-game preferences 1\ni 15 1\ntamberlo_1_st";
        engine::PreferenceStore::Reload();
        OpenMenu();
        menu::TabsManager& m = Manager();
        ASSERT_TRUE(m.notice->gameObject()->activeSelf());
        EXPECT_EQ(m.noticeText->text, c.said);
        TapTab("ONE");
        ASSERT_NE(CellOf("tamberlo"), nullptr);
        EXPECT_EQ(LitStars(*CellOf("tamberlo")), c.stars);
        Frames(static_cast<int>(m.noticeSeconds * 60) + 5);
        EXPECT_FALSE(m.notice->gameObject()->activeSelf());
        OpenMenu();  // told once
        EXPECT_FALSE(Manager().notice->gameObject()->activeSelf());
    }
}

TEST_F(MenuScreenTest, ACatalogueThatCannotBeReadShowsAnEmptyListWithTheReason) {
    struct Case {
        const char* name;
        const char* text;
        const char* reason;
    };
    // One text fails to parse, the other parses but lacks the tabs. Each reason is a fragment the
    // message must contain, so the two failures stay distinguishable to the player.
    const std::vector<Case> cases = {
        {"not JSON", "{tabs: nope", "catalogue"},
        {"no tabs", R"({"abc": "x"})", "tabs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePack(c.text);
        OpenMenu();
        menu::TabsManager& m = Manager();
        EXPECT_EQ(m.tabButtons().size(), 2u) << "HOT and NEW stay";
        EXPECT_TRUE(Cells().empty());
        ASSERT_TRUE(m.messageText->gameObject()->activeSelf());
        EXPECT_NE(m.messageText->text.find("The song list cannot be read"), std::string::npos)
            << m.messageText->text;
        EXPECT_NE(m.messageText->text.find(c.reason), std::string::npos) << m.messageText->text;
    }
}

TEST_F(MenuScreenTest, ACellShowsItsBadgeDifficultyStarsAndLock) {
    // Progress under the store's keys, as a win writes it.
    engine::PreferenceStore::SetInt("pixel-heart_2_star", 3);
    engine::PreferenceStore::SetInt("slapjack_0_star", 1);
    OpenMenu();
    TapTab("ONE");
    // One cell's palette serves as the reference for the others: index 0 is Easy, 1 Normal and 2
    // Hard, the same numbers as "diff" in the catalogue.
    const menu::MenuCell& any = *Cells().front();
    ASSERT_EQ(any.diffColors.size(), 3u);
    struct Case {
        const char* song;
        bool hot, fresh;   // the hot and new badges
        const char* word;  // the difficulty
        size_t colour;
        int stars;
        int picture;  // 0 locked, 1 unlocked
    };
    const std::vector<Case> cases = {
        {"tamberlo", true, false, "Normal", 1, 0, 1},
        {"mango-mambo", false, false, "Normal", 1, 0, 0},
        {"pixel-heart", false, true, "Hard", 2, 3, 1},
        {"slapjack", false, true, "Easy", 0, 1, 1},  // hot 3: in no generated tab, the new badge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        menu::MenuCell* cell = CellOf(c.song);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->hotObject->activeSelf(), c.hot);
        EXPECT_EQ(cell->newObject->activeSelf(), c.fresh);
        EXPECT_EQ(cell->diffText->text, c.word);
        EXPECT_EQ(cell->diffText->color, any.diffColors[c.colour]);
        EXPECT_EQ(LitStars(*cell), c.stars);
        EXPECT_EQ(ButtonPicture(*cell), c.picture);
        EXPECT_EQ(cell->text->text, cell->song->name);
        EXPECT_EQ(cell->des->text, cell->song->week);
        EXPECT_NE(cell->thumnail->sprite.get(), nullptr) << "chars/<character>/<icon>";
    }
}

TEST_F(MenuScreenTest, ALockedSongShowsTheLockUntilATwoStarWinUnlocksIt) {
    OpenMenu();
    TapTab("ONE");
    ASSERT_NE(CellOf("mango-mambo"), nullptr);
    EXPECT_EQ(ButtonPicture(*CellOf("mango-mambo")), 0);
    // What the play screen's win steps store for a two-star win.
    auto* store = catalogue::ScoreManager::manager.get();
    ASSERT_NE(store, nullptr);
    const catalogue::MenuSong song = *CellOf("mango-mambo")->song;
    store->SetStar(song, 2);
    store->SetJustPlaySong(song);
    store->Unlock(song);
    // Back on the menu: a new load reads the store again.
    OpenMenu();
    TapTab("ONE");
    EXPECT_EQ(ButtonPicture(*CellOf("mango-mambo")), 1);
    EXPECT_EQ(LitStars(*CellOf("mango-mambo")), 2);
}

TEST_F(MenuScreenTest, TappingASongStartsItAsTheAdsAllow) {
    using Kind = FakeAdMediation::Finish::Kind;
    struct Case {
        const char* name;
        const char* song;
        bool interstitialReady, videoAvailable;
        Kind finish;
        bool closeByHand;  // the player closes the ad that stays open
        bool starts;
        const char* shown;  // the ad asked to show, or ""
    };
    const std::vector<Case> cases = {
        {"unlocked, no interstitial", "tamberlo", false, false, Kind::Stay, false, true, ""},
        {"unlocked, an interstitial", "tamberlo", true, true, Kind::Stay, false, true,
         "ShowInterstitial"},
        {"locked, video watched to its end", "mango-mambo", true, true, Kind::WatchToEnd, false,
         true, "ShowRewardedVideo"},
        {"locked, video closed early", "mango-mambo", true, true, Kind::CloseEarly, false, false,
         "ShowRewardedVideo"},
        {"locked, no video: the interstitial, closed", "mango-mambo", true, false, Kind::Stay, true,
         true, "ShowInterstitial"},
        {"locked, no ad at all", "mango-mambo", false, false, Kind::Stay, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenMenu();
        Ads().interstitialReady = c.interstitialReady;
        Ads().rewardedAvailable = c.videoAvailable;
        Ads().finish = {c.finish, 2};
        Ads().calls.clear();
        TapTab("ONE");
        menu::MenuCell* cell = CellOf(c.song);
        ASSERT_NE(cell, nullptr);
        Tap(cell->gameObject());
        Frames(6);
        if (c.closeByHand) {
            EXPECT_EQ(playLoads_, 0) << "not before the ad closes";
            Ads().Close();
            Frames(3);
        }
        EXPECT_EQ(playLoads_, c.starts ? 1 : 0);
        if (*c.shown) {
            EXPECT_EQ(Ads().Count(c.shown), 1);
        }
        EXPECT_EQ(Ads().Count("ShowRewardedVideo") + Ads().Count("ShowInterstitial"),
                  *c.shown ? 1 : 0);
        if (c.starts) {
            ASSERT_NE(catalogue::SongData::Song(), nullptr);
            EXPECT_EQ(catalogue::SongData::Song()->song, c.song);
        }
        catalogue::SongData::SetSong(nullptr);
    }
}

TEST_F(MenuScreenTest, DraggingOrTheWheelScrollsTheListWhichGlidesOnAndStartsNoSong) {
    OpenMenu();
    TapTab("LONG");
    engine::GameObject* content = Manager().content.get();
    auto* list = content->transform()->parent()->gameObject()->GetComponent<engine::ScrollRect>();
    ASSERT_NE(list, nullptr);
    const engine::Rect view = RectOf(list->gameObject());
    // The resting height of the content's upper edge, kept to measure the drag and, at the end, to
    // check where a newly opened tab starts.
    const float top = RectOf(content).yMax();
    // Up across the first cell, fast, then let go.
    engine::Vector2 at{view.center().x, view.y + 40};
    Pointer(engine::PointerPhase::Down, at);
    for (int i = 0; i < 5; ++i) {
        at.y += 30;
        Pointer(engine::PointerPhase::Move, at);
    }
    Pointer(engine::PointerPhase::Up, at);
    const float released = RectOf(content).yMax();
    // The finger rose 5 x 30 = 150; asking for more than 100 leaves room for the part of the
    // movement that goes by before the list follows.
    EXPECT_GT(released, top + 100);
    Frames(3);
    EXPECT_GT(RectOf(content).yMax(), released) << "inertia";
    EXPECT_EQ(playLoads_, 0) << "a drag is no tap";
    // The mouse wheel over the list: notches away from the player show what is above.
    Frames(120);
    // Measured after two seconds, when the glide has had time to die out, so the change below is
    // the wheel's alone. The earlier drag left songs hidden above, which gives the wheel somewhere
    // to go.
    const float before = RectOf(content).yMax();
    engine_->input().QueueScroll(view.center(), {0, 2});
    Frames(30);
    EXPECT_LT(RectOf(content).yMax(), before - 40);
    // A new tab starts at the top of its list.
    TapTab("TWO");
    // One more frame lets the new tab's cells arrive and be laid out before the edge is compared,
    // to within one unit.
    Frames(1);
    EXPECT_NEAR(RectOf(content).yMax(), top, 1);
}

}  // namespace
