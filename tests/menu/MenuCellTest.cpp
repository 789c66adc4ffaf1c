// The song cell: how it shows a song (labels, difficulty word and colour, badge, thumbnail,
// stars, the play button's picture), and what a tap does for unlocked and locked songs with
// and without ads to show.
#include "ads/AdsAndLogManager.h"
#include "ads/AdsTestSupport.h"
#include "menu/MenuCell.h"
#include "menu/MenuTestSupport.h"
#include "catalogue/ScoreManager.h"

#include "platform/headless/HeadlessRunner.h"
#include "platform/prefs.h"
#include "platform/sdl/SdlAssets.h"

#include <gtest/gtest.h>

namespace menu {
namespace {

using catalogue::MenuSong;
using catalogue::ScoreManager;
using namespace menu::testing;

// Binds a menu cell to made-up songs with SetUpCell, then reads its parts or taps it and records
// which song the select callback receives. One fixture checks the look against the real content
// pack; the other runs taps through the ad manager and steps frames until the scripted ad has
// ended. Both reach stars and unlocks through the ScoreManager that their Menu scene creates, and
// both empty the preference store before and after a test, because progress kept there would
// change what a cell shows. Songs are compared by pointer, so the callback must hand back the very
// object the cell was given.
std::shared_ptr<MenuSong> Song(const std::string& folder, int diff, int hot, bool unlock,
                               const std::string& character = "dad") {
    auto s = std::make_shared<MenuSong>();
    s->song = folder;
    s->icon = folder;
    s->name = "Name of " + folder;
    s->week = "vs " + character;
    s->character = character;
    s->diff = diff;
    s->hot = hot;
    s->unlock = unlock;
    s->songId = 12;
    return s;
}

class MenuCellLook : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before the scene is loaded, so the ScoreManager created there finds no stars or
        // unlocks.
        engine::PreferenceStore::DeleteAll();
        // The pack root and the loaders have to be in place before a cell asks for its first
        // picture.
        engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
        engine::SdlAssets::RegisterLoaders();
        e.MakeCurrent();
        e.RegisterScene("Menu", [](engine::Engine& en) {
            en.CreateObject("Progress")->AddComponent<ScoreManager>();
        });
        ASSERT_TRUE(e.LoadSceneImmediately("Menu"));
        templ = e.CreateObject("Template");
    }
    void TearDown() override {
        engine::PreferenceStore::DeleteAll();
        engine::Resources::SetRoot({});
    }
    engine::Engine e;
    engine::GameObject* templ = nullptr;
};

TEST_F(MenuCellLook, ACellShowsItsSongDifficultyBadgeAndThumbnail) {
    struct Case {
        const char* name;
        int diff, hot;
        std::string word;
        size_t colour;
        bool hotBadge, newBadge;
    };
    // Difficulty picks both the word and the colour of the same index. For the badge, 0 shows
    // none, 1 shows hot and other values show new.
    const std::vector<Case> cases = {
        {"easy, plain", 0, 0, "Easy", 0, false, false},
        {"normal, hot", 1, 1, "Normal", 1, true, false},
        {"hard, new", 2, 2, "Hard", 2, false, true},
        {"any other hot value shows the new badge", 1, 3, "Normal", 1, false, true},
    };
    // One cell serves all the cases, so each setup must also undo the last: the hot badge lit in
    // the second case has to be off again in the third.
    MenuCell* cell = BuildCell(e);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int selected = 0;
        auto song = Song("tamberlo", c.diff, c.hot, true);
        SetUpCell(
            *cell, song, [&](const SongRef& s) { selected += s == song; }, templ);
        EXPECT_EQ(cell->song, song);
        EXPECT_EQ(cell->templateObject.get(), templ);
        EXPECT_EQ(cell->text->text, "Name of tamberlo");
        EXPECT_EQ(cell->des->text, "vs dad");
        EXPECT_EQ(cell->diffText->text, c.word);
        EXPECT_EQ(cell->diffText->color, kDiffColors[c.colour]);
        EXPECT_EQ(cell->hotObject->activeSelf(), c.hotBadge);
        EXPECT_EQ(cell->newObject->activeSelf(), c.newBadge);
        // The thumbnail is the character's picture named by the entry's icon.
        EXPECT_EQ(cell->thumnail->sprite.get(),
                  engine::Resources::Load<engine::Sprite>("chars/dad/tamberlo").get());
        // Needed beside the comparison above, which would also hold if both loads had failed and
        // given null.
        EXPECT_NE(cell->thumnail->sprite.get(), nullptr);
        // Reaches the select callback without clickOnMe, as this fixture's scene has no ad
        // manager.
        cell->realClickMe();
        EXPECT_EQ(selected, 1);
    }
    // A thumbnail the pack lacks leaves the picture empty.
    SetUpCell(*cell, Song("tamberlo", 1, 0, true, "nobody"), nullptr, templ);
    EXPECT_EQ(cell->thumnail->sprite.get(), nullptr);
}

TEST_F(MenuCellLook, StarsAndThePlayButtonFollowTheProgressStore) {
    MenuCell* cell = BuildCell(e);
    const auto locked = Song("gridlock", 2, 0, false);
    SetUpCell(*cell, locked, nullptr, templ);
    EXPECT_EQ(StarsShown(*cell), 0);
    const auto lock = engine::Resources::Load<engine::Sprite>("sprites/ui/button-lock");
    const auto play = engine::Resources::Load<engine::Sprite>("sprites/ui/button-play");
    // Without both pictures, the comparisons below could match null with null.
    ASSERT_TRUE(lock && play);
    EXPECT_EQ(cell->nextButton->sprite.get(), lock.get());

    ScoreManager::manager->SetStar(*locked, 2);
    ScoreManager::manager->Unlock(*locked);
    // The cell is set up again to pick up the stars and the unlock just stored.
    SetUpCell(*cell, locked, nullptr, templ);
    EXPECT_EQ(StarsShown(*cell), 2);
    // Stars fill from the first, so two stars light indexes 0 and 1.
    EXPECT_TRUE(cell->starts[0]->activeSelf() && cell->starts[1]->activeSelf());
    EXPECT_EQ(cell->nextButton->sprite.get(), play.get());

    // The same folder at another difficulty has its own progress; a free song is never locked.
    SetUpCell(*cell, Song("gridlock", 1, 0, false), nullptr, templ);
    EXPECT_EQ(StarsShown(*cell), 0);
    EXPECT_EQ(cell->nextButton->sprite.get(), lock.get());
    SetUpCell(*cell, Song("gridlock", 1, 0, true), nullptr, templ);
    EXPECT_EQ(cell->nextButton->sprite.get(), play.get());
    // Going down from 3 checks that stars already lit are switched off again.
    for (int stars : {3, 1, 0}) {
        cell->SetStar(stars);
        EXPECT_EQ(StarsShown(*cell), stars);
    }
}

// Taps through the ad manager and the scripted ad network.
class MenuCellTap : public ads_test::AdsTest {
  protected:
    void SetUp() override {
        // The base goes first because it provides the engine used below; TearDown runs it last for
        // the same reason.
        AdsTest::SetUp();
        engine::PreferenceStore::DeleteAll();
        engine_->RegisterScene("Menu", [](engine::Engine& en) {
            en.CreateObject("AdsAndLog")->AddComponent<ads::AdsAndLogManager>();
            en.CreateObject("Progress")->AddComponent<ScoreManager>();
        });
        ASSERT_TRUE(engine_->LoadSceneImmediately("Menu"));
        Manager();
        Frames(2);
        cell = BuildCell(*engine_);
    }
    void TearDown() override {
        engine::PreferenceStore::DeleteAll();
        // Saves the emptied store too, so the stored copy keeps no unlock for a later test.
        engine::PreferenceStore::Save();
        AdsTest::TearDown();
    }
    MenuCell* cell = nullptr;
};

TEST_F(MenuCellTap, AnUnlockedSongStartsAtOnceALockedOneOnlyAfterItsVideo) {
    using Kind = ads_test::FakeAdMediation::Finish::Kind;
    struct Case {
        const char* name;
        bool catalogueFree, storedUnlock;
        bool interstitial, video;
        Kind finish;
        // Both numbers are totals: 1, 1 means the song started at the tap and did not start a
        // second time once the ad was over.
        int startedAtOnce, startedLater;
        const char* shown;  // the ad asked for
    };
    // Closing early matters only for the video: a locked song stays shut after it, but still
    // starts after an interstitial closed the same way. In the third row the video is available
    // yet not asked for, since the stored unlock is enough.
    const std::vector<Case> cases = {
        {"unlocked, an interstitial ready", true, false, true, false, Kind::CloseEarly, 1, 1,
         "ShowInterstitial"},
        {"unlocked, nothing ready", true, false, false, false, Kind::Stay, 1, 1, nullptr},
        {"unlocked by an earlier win", false, true, false, true, Kind::Stay, 1, 1, nullptr},
        {"locked, the video watched to its end", false, false, true, true, Kind::WatchToEnd, 0, 1,
         "ShowRewardedVideo"},
        {"locked, the video closed early", false, false, true, true, Kind::CloseEarly, 0, 0,
         "ShowRewardedVideo"},
        {"locked, no video: the interstitial instead", false, false, true, false, Kind::CloseEarly,
         0, 1, "ShowInterstitial"},
        {"locked, no ad at all", false, false, false, false, Kind::Stay, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder and difficulty, so the unlock stored in the third would
        // otherwise open the song in those after it.
        engine::PreferenceStore::DeleteAll();
        // Cleared so that the counts below cover this case alone.
        Ads().calls.clear();
        Ads().interstitialReady = c.interstitial;
        Ads().rewardedAvailable = c.video;
        Ads().finish = {c.finish, 2};
        auto song = Song("gridlock", 1, 0, c.catalogueFree);
        if (c.storedUnlock)
            ScoreManager::manager->Unlock(*song);
        std::vector<SongRef> started;
        SetUpCell(
            *cell, song, [&](const SongRef& s) { started.push_back(s); }, nullptr);
        cell->clickOnMe();
        // Counted before a frame runs, which separates a start made by the tap itself from one
        // that waits for the ad.
        EXPECT_EQ(static_cast<int>(started.size()), c.startedAtOnce);
        Frames(10);
        EXPECT_EQ(static_cast<int>(started.size()), c.startedLater);
        for (const SongRef& s : started)
            EXPECT_EQ(s, song);
        const std::string shown = c.shown ? c.shown : "";
        if (!shown.empty()) {
            EXPECT_EQ(Ads().Count(shown), 1);
        }
        // Checked in both directions: a row that expects an interstitial or nothing must not ask
        // for the video.
        EXPECT_EQ(Ads().Count("ShowRewardedVideo"), shown == "ShowRewardedVideo" ? 1 : 0);
        // However the ad ended, the manager must be free for the next tap.
        EXPECT_FALSE(Manager().isShowingAds());
    }
}

TEST_F(MenuCellTap, TheVideoStartsTheSongTappedEvenIfTheCellShowsAnotherByThen) {
    Ads().rewardedAvailable = true;
    Ads().finish = {ads_test::FakeAdMediation::Finish::Kind::WatchToEnd, 3};
    auto tapped = Song("gridlock", 2, 0, false), other = Song("overclock", 2, 0, false);
    std::vector<SongRef> started;
    auto select = [&](const SongRef& s) { started.push_back(s); };
    SetUpCell(*cell, tapped, select, nullptr);
    cell->clickOnMe();
    // The reward arrives after this, so the song has to be remembered from the tap and not read
    // from the cell when the video ends.
    SetUpCell(*cell, other, select, nullptr);  // the list moved on while the video played
    Frames(10);
    // Stops the test if nothing started, since the next line reads the first element.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], tapped);
}

}  // namespace
}  // namespace menu
