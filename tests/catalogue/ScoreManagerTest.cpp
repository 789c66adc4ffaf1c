// The progress store: its exact keys, saved at once so a kill keeps them, the latest win's stars,
// the unlock rules, the last song won, and which instance is registered.
#include "catalogue/ScoreManager.h"

#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace catalogue {
namespace {

using engine::PreferenceStore;

MenuSong Song(const std::string& folder, int diff, bool unlock = false) {
    MenuSong s;
    s.song = folder;
    s.diff = diff;
    s.unlock = unlock;
    s.songId = 42;
    s.name = "Shown Name";
    return s;
}

class ScoreManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PreferenceStore::DeleteAll();
        PreferenceStore::Save();
        engine.MakeCurrent();
        engine.RegisterScene("Menu", [](engine::Engine& e) {
            e.CreateObject("Progress")->AddComponent<ScoreManager>();
        });
        ASSERT_TRUE(engine.LoadSceneImmediately("Menu"));
        ASSERT_TRUE(ScoreManager::manager);
    }
    void TearDown() override { PreferenceStore::DeleteAll(); }
    ScoreManager& Store() { return *ScoreManager::manager.get(); }
    // What a new process finds on disk.
    static void Restart() { PreferenceStore::Reload(); }

    engine::Engine engine;
};

TEST_F(ScoreManagerTest, EachWriteLandsUnderItsExactKeyAndIsOnDiskAtOnce) {
    struct Case {
        const char* name;
        std::function<void(ScoreManager&)> write;
        std::string key;
        bool isString;
        int value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"stars", [](ScoreManager& m) { m.SetStar(Song("tamberlo", 1), 3); }, "tamberlo_1_star",
         false, 3, ""},
        {"score", [](ScoreManager& m) { m.SetScore(Song("tamberlo", 2), 820); }, "tamberlo_2_score",
         false, 820, ""},
        {"unlock", [](ScoreManager& m) { m.Unlock(Song("mango-mambo", 0)); },
         "mango-mambo_0_unlock", false, 1, ""},
        {"an underscore in the folder stays", [](ScoreManager& m) { m.Unlock(Song("my_song", 1)); },
         "my_song_1_unlock", false, 1, ""},
        {"last song won: the folder only",
         [](ScoreManager& m) { m.SetJustPlaySong(Song("lantern", 2)); }, "justPlayed", true, 0,
         "lantern"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::DeleteAll();
        PreferenceStore::Save();
        c.write(Store());
        Restart();
        ASSERT_TRUE(PreferenceStore::HasKey(c.key));
        if (c.isString)
            EXPECT_EQ(PreferenceStore::GetString(c.key), c.text);
        else
            EXPECT_EQ(PreferenceStore::GetInt(c.key), c.value);
    }
    EXPECT_EQ(ScoreManager::SongKey(Song("tamberlo", 1), "star"), "tamberlo_1_star");
}

TEST_F(ScoreManagerTest, StarsAreThoseOfTheLatestWinPerFolderAndDifficulty) {
    const MenuSong normal = Song("gridlock", 1), hard = Song("gridlock", 2);
    EXPECT_EQ(Store().GetStars(normal), 0);  // never won
    EXPECT_EQ(Store().GetScore(normal), 0);
    Store().SetStar(normal, 3);
    Store().SetStar(hard, 2);
    Store().SetStar(normal, 1);  // a weaker win lowers them
    Restart();
    EXPECT_EQ(Store().GetStars(normal), 1);
    EXPECT_EQ(Store().GetStars(hard), 2);
    // Another listing of the same folder and difficulty shares them, whatever its number.
    MenuSong again = normal;
    again.songId = 7;
    again.name = "Other";
    EXPECT_EQ(Store().GetStars(again), 1);
}

TEST_F(ScoreManagerTest, ASongIsUnlockedByTheCatalogueOrByTheStoresOne) {
    struct Case {
        const char* name;
        bool catalogueFree;
        const char* stored;  // the unlock key's value, or none
        bool unlocked;
    };
    const std::vector<Case> cases = {
        {"locked, nothing stored", false, nullptr, false},
        {"locked, stored 1", false, "1", true},
        {"locked, stored 2", false, "2", false},
        {"locked, stored 0", false, "0", false},
        {"free in the catalogue, nothing stored", true, nullptr, true},
        {"free in the catalogue, stored 0", true, "0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::DeleteAll();
        const MenuSong s = Song("overclock", 2, c.catalogueFree);
        if (c.stored)
            PreferenceStore::SetInt("overclock_2_unlock", std::stoi(c.stored));
        EXPECT_EQ(Store().hasUnlock(s), c.unlocked);
    }
    // One difficulty's unlock leaves the others locked.
    PreferenceStore::DeleteAll();
    Store().Unlock(Song("overclock", 2));
    Restart();
    EXPECT_TRUE(Store().hasUnlock(Song("overclock", 2)));
    EXPECT_FALSE(Store().hasUnlock(Song("overclock", 0)));
}

TEST_F(ScoreManagerTest, TheLastSongWonIsTamberloUntilASongIsWon) {
    EXPECT_EQ(Store().justPlaySong(), "tamberlo");
    Store().SetJustPlaySong(Song("slapjack", 1));
    Restart();
    EXPECT_EQ(Store().justPlaySong(), "slapjack");
}

TEST_F(ScoreManagerTest, TheFirstLiveInstanceOfEachSceneIsTheStore) {
    ScoreManager* first = ScoreManager::manager.get();
    engine::LogCapture log;
    auto* second = engine.CreateObject("Another")->AddComponent<ScoreManager>();
    EXPECT_EQ(ScoreManager::manager.get(), first);
    EXPECT_NE(second, first);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "second ScoreManager"));
    // The next scene's instance takes over once this one goes with its scene.
    engine.RegisterScene("GamePlay", [](engine::Engine& e) {
        e.CreateObject("Progress")->AddComponent<ScoreManager>();
    });
    ASSERT_TRUE(engine.LoadSceneImmediately("GamePlay"));
    ASSERT_TRUE(ScoreManager::manager);
    EXPECT_NE(ScoreManager::manager.get(), first);
    EXPECT_EQ(ScoreManager::manager->gameObject()->name, "Progress");
}

}  // namespace
}  // namespace catalogue
