// The play screen's intro where the song's files are fetched as they are wanted: it shows its
// bar and holds the song (no chart read, no clock) until they are here, then starts it; a fetch
// that fails is told as a song that cannot be played, back on the menu; a pause during the wait
// holds the song once it has loaded.
#include "PlayScreenFixture.h"

#include "presentation/LoadingBar.h"
#include "support/ScriptedContent.h"

#include <gtest/gtest.h>

using namespace play::testing;
using play::GAMESTATE;
using testing_support::ScopedScriptedContent;

namespace {

class ContentWaitTest : public ::testing::Test {
  protected:
    TestContent pack;
    ScopedScriptedContent content;
};

// The bar the scene file puts on the intro.
presentation::LoadingBar* AddBar(PlayScreen& p) {
    engine::GameObject* o = p.Object("Loading", p.intro);
    o->AddComponent<engine::RectTransform>();
    auto* bar = o->AddComponent<presentation::LoadingBar>();
    o->SetActive(false);
    p.screen->loadingBar.Reset(bar);
    return bar;
}

TEST_F(ContentWaitTest, TheIntroShowsItsBarAndTheSongStartsOnlyOnceItsFilesAreHere) {
    content->Missing("songs/tutorial", 2000);
    // Another song's files on their way hold nothing up.
    content->Missing("songs/tamberlo", 500);
    PlayScreen p;
    presentation::LoadingBar* bar = AddBar(p);
    p.RunSeconds(3);
    EXPECT_GE(content->fetches("songs/tutorial"), 1);
    EXPECT_EQ(content->fetches("songs/tamberlo"), 0);
    EXPECT_TRUE(p.screen->waitingForFiles());
    EXPECT_TRUE(p.intro->activeSelf());
    EXPECT_TRUE(bar->gameObject()->activeInHierarchy());
    EXPECT_EQ(bar->filled(), 0.0f);
    EXPECT_EQ(bar->line(), "Loading the song: 0%");
    EXPECT_FALSE(p.field.reader->startGame());
    EXPECT_EQ(p.screen->state(), GAMESTATE::IDLD);
    EXPECT_EQ(p.recorder.Count("State:PLAYING"), 0u);
    EXPECT_EQ(p.recorder.Count("SongUnavailable"), 0u);

    content->Arrived("songs/tutorial", 500);
    p.RunFrames(1);
    EXPECT_EQ(bar->filled(), 0.25f);
    EXPECT_EQ(bar->line(), "Loading the song: 25%");
    EXPECT_FALSE(p.field.reader->startGame());

    content->Here("songs/tutorial");
    p.RunFrames(1);
    EXPECT_FALSE(p.screen->waitingForFiles());
    EXPECT_FALSE(bar->gameObject()->activeSelf());
    // Then the intro as ever: the counters reset half a second in, and the song loads.
    p.RunSeconds(0.6);
    EXPECT_TRUE(p.field.reader->startGame());
    EXPECT_EQ(p.screen->state(), GAMESTATE::PLAYING);
    EXPECT_EQ(p.recorder.Count("State:PLAYING"), 1u);
    EXPECT_TRUE(p.screen->unavailable().empty()) << p.screen->unavailable();
}

TEST_F(ContentWaitTest, AFetchThatFailsNamesTheFileAndGoesBackToTheMenu) {
    content->Missing("songs/tutorial", 2000);
    PlayScreen p;
    p.engine.RegisterScene("Menu", [](engine::Engine& e) { e.CreateObject("Menu"); });
    p.RunSeconds(1);
    const int asked = content->fetches("songs/tutorial");
    content->Fail("songs/tutorial", "content/songs/tutorial/Inst.ogg: 404 Not Found");
    p.RunSeconds(1);
    EXPECT_EQ(p.recorder.Count("SongUnavailable"), 1u);
    EXPECT_NE(p.recorder.unavailable.find("content/songs/tutorial/Inst.ogg: 404 Not Found"),
              std::string::npos)
        << p.recorder.unavailable;
    EXPECT_EQ(p.recorder.Count("State:PLAYING"), 0u);
    // No loop of fetches after a failure: asking again is the player's choice.
    EXPECT_EQ(content->fetches("songs/tutorial"), asked);
    EXPECT_EQ(p.engine.activeSceneName(), "Menu");
    const std::string notice = catalogue::SongData::TakeUnplayable();
    EXPECT_NE(notice.find("content/songs/tutorial/Inst.ogg"), std::string::npos) << notice;
}

TEST_F(ContentWaitTest, APauseWhileTheFilesComeHoldsTheSongOnceItHasLoaded) {
    content->Missing("songs/tutorial", 2000);
    PlayScreen p;
    p.RunSeconds(1);
    p.screen->TogglePause();
    EXPECT_EQ(p.screen->state(), GAMESTATE::PAUSE);
    content->Here("songs/tutorial");
    p.RunSeconds(2);
    EXPECT_TRUE(p.field.reader->startGame());
    EXPECT_EQ(p.screen->state(), GAMESTATE::PAUSE);
    const float held = play::NoteReader::SongTime;
    p.RunSeconds(1);
    EXPECT_EQ(play::NoteReader::SongTime, held);
    p.screen->TogglePause();
    p.RunSeconds(1);
    EXPECT_EQ(p.screen->state(), GAMESTATE::PLAYING);
    EXPECT_GT(play::NoteReader::SongTime, held);
}

}  // namespace
