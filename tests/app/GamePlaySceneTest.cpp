// The play scene file drawn offscreen at phone and desktop shapes, with the desktop's house banner
// at the bottom: mid-song with notes, holds, a pop-up and the combo, and the pause, win and loss
// panels. The pictures go to the build folder (screenshots/); the checks are what a player would
// notice: no bars at the edges, lane pads big enough for thumbs and clear of the safe-area insets,
// panels and buttons on the screen, and nothing a player needs under the banner.
#include "ads/AdMediationManager.h"
#include "app/PlayRun.h"
#include "menu/WinMenu.h"
#include "catalogue/ScoreManager.h"
#include "catalogue/SongData.h"
#include "play/ArrowInput.h"
#include "play/HitErrorMeter.h"
#include "play/LanePlayers.h"
#include "play/NoteViewer.h"
#include "play/Practice.h"
#include "play/ResultDetails.h"
#include "play/SceneProcess.h"
#include "presentation/Custom2DText.h"
#include "support/app/SceneWindowTest.h"
#include "support/ScopedSetting.h"
#include "support/app/BannerCheck.h"

#include "platform/audio.h"
#include "platform/engine/DataPath.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/sdl/SdlApp.h"
#include "platform/services.h"
#include "platform/services/desktop/DesktopAdMediation.h"
#include "platform/services/fake/FakeServices.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using app::testing::kDesktop;
using app::testing::kEveryShape;
using app::testing::kPhone;
using app::testing::kTablet;
using app::testing::Shape;
using play::GAMESTATE;

class GamePlaySceneTest : public app::testing::SceneWindowTest {
  protected:
    void SetUp() override {
        SceneWindowTest::SetUp();
        // The desktop's house ads, loading at once: the scene's banner shows.
        services::ServiceSet set = services::Installed();
        set.adMediation = std::make_shared<services::desktop::DesktopAdMediation>(
            services::desktop::HouseAdOptions{services::desktop::HouseAdFill::Always, 0});
        services::Install(set);
    }
    void TearDown() override {
        autoplay = nullptr;
        catalogue::SongData::SetSong(nullptr);
        SceneWindowTest::TearDown();
    }

    void Open(const Shape& shape, bool withAutoplay = true, const std::string& song = "tamberlo",
              int diff = 1) {
        ASSERT_NO_FATAL_FAILURE(OpenWindow(shape));
        services::AttachTo(*engine);
        // The panels are shot as a player sees them once the interstitial after a win or a loss
        // is closed: here none is shown.
        engine::PreferenceStore::SetInt("ad_mediation_manager_removed_interstitial_ads", 1);
        // As the game starts: the ad manager first, so the scene's banner request finds it.
        ads::AdMediationManager::Instance();
        app::RegisterGamePlayScene(*engine);
        engine->RegisterScene("Menu", [](engine::Engine&) {});
        app::PlayOptions options;
        options.song = song;
        options.diff = diff;
        options.practiceRate = practiceRate;
        app::SelectSong(*engine, options);
        ASSERT_TRUE(engine->LoadSceneImmediately(app::kGamePlayScene));
        ASSERT_TRUE(app::GamePlaySceneLoaded(*engine));
        screen = engine->FindObjectOfType<play::SceneProcess>();
        ASSERT_NE(screen, nullptr);
        if (withAutoplay)
            autoplay = engine->CreateObject("Autoplay")->AddComponent<play::Autoplay>();
        for (int i = 0; i < 3; ++i)
            Frame();  // the banner arrives
        ASSERT_NE(services::desktop::HouseBannerView::Shown(*engine), nullptr);
    }

    // Frames at 30 a second: autoplay keeps up, and a song's first minute is 1800 frames.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 30); ++i) {
            Frame();
            if (done())
                return true;
        }
        return false;
    }
    using SceneWindowTest::RectOf;
    using SceneWindowTest::Tap;
    // A finger down and up at the centre of a named element, as the window would deliver it.
    void Tap(const std::string& element) {
        Draw();  // lays the interface out where it is drawn
        TapAt(RectOf(element).center(), 7);
    }

    // A note of a hold on screen, a pop-up showing and the combo counting.
    bool BusyMoment() const {
        bool hold = false;
        for (const auto& v : play::NoteReader::use->listNoteViewers()) {
            const play::NoteViewer* n = v.get();
            hold = hold || (n && n->gameObject()->activeSelf() && n->mustHit &&
                            n->noteLength > 300 && n->transform()->position().y < 3.5f);
        }
        bool popUp = false;
        for (auto& effect : screen->perfectEffects)
            popUp = popUp || (effect && effect->activeSelf());
        const bool combo = screen->comboCount() >= 3 && screen->comboText &&
                           screen->comboText->gameObject()->activeInHierarchy();
        return hold && popUp && combo;
    }

    // The rectangle of a named interface element, design pixels.
    engine::Rect RectOf(const std::string& path) const {
        engine::GameObject* o = nullptr;
        for (const auto& obj : engine->objects()) {
            if (obj->name == path && obj->activeInHierarchy() &&
                obj->GetComponent<engine::RectTransform>())
                o = obj.get();
        }
        EXPECT_NE(o, nullptr) << path;
        return o ? o->GetComponent<engine::RectTransform>()->screenRect() : engine::Rect{};
    }

    // A world sprite's rectangle on the screen, design pixels.
    engine::Rect SpriteRectOf(const std::string& name) const {
        engine::GameObject* o = engine->Find(name);
        auto* renderer = o ? o->GetComponent<engine::SpriteRenderer>() : nullptr;
        const engine::Sprite* sprite = renderer ? renderer->sprite.get() : nullptr;
        const engine::Camera* camera = engine::Camera::MainOf(*engine);
        EXPECT_TRUE(sprite && camera) << name;
        if (!sprite || !camera)
            return {};
        const engine::Vector3 at = o->transform()->position();
        const engine::Vector3 scale = o->transform()->lossyScale();
        const engine::Vector2 size{sprite->size().x * std::fabs(scale.x),
                                   sprite->size().y * std::fabs(scale.y)};
        const engine::Vector2 low = camera->WorldToScreenPoint(
            {at.x - sprite->pivot().x * size.x, at.y - sprite->pivot().y * size.y, 0});
        const engine::Vector2 high = camera->WorldToScreenPoint(
            {at.x + (1 - sprite->pivot().x) * size.x, at.y + (1 - sprite->pivot().y) * size.y, 0});
        return {low.x, low.y, high.x - low.x, high.y - low.y};
    }

    // Nothing a player needs may sit under the banner's strip; beside it is fine.
    void ExpectClearOfTheBanner(const engine::Rect& r, const std::string& what) const {
        auto* banner = services::desktop::HouseBannerView::Shown(*engine);
        ASSERT_NE(banner, nullptr) << what;
        const engine::Rect strip = banner->strip()->screenRect();
        const engine::Rect under = engine::Rect::Intersect(r, strip);
        EXPECT_TRUE(under.width < 0.5f || under.height < 0.5f)
            << what << " (" << r.x << ", " << r.y << ", " << r.width << " x " << r.height
            << ") under the banner (" << strip.x << ", " << strip.y << ", " << strip.width << " x "
            << strip.height << ")";
    }
    // A button and the label under it.
    void ExpectButtonClearOfTheBanner(const std::string& button) const {
        ExpectClearOfTheBanner(RectOf(button), button);
        engine::GameObject* o = nullptr;
        for (const auto& obj : engine->objects()) {
            if (obj->name == button && obj->activeInHierarchy())
                o = obj.get();
        }
        ASSERT_NE(o, nullptr) << button;
        for (engine::Transform* child : o->transform()->children()) {
            if (auto* rt = child->gameObject()->GetComponent<engine::RectTransform>())
                ExpectClearOfTheBanner(rt->screenRect(),
                                       button + "'s " + child->gameObject()->name);
        }
    }
    // Every label, picture and button on screen, the panel's details too.
    void ExpectNothingUnderTheBanner(const std::string& what) const {
        EXPECT_THAT(app::testing::UnderTheBanner(*engine), ::testing::IsEmpty()) << what;
    }
    void ExpectPlayClearOfTheBanner() const {
        for (const char* lane : {"Lane left", "Lane down", "Lane up", "Lane right"})
            ExpectClearOfTheBanner(RectOf(lane), lane);
        for (const char* target : {"Target left", "Target down", "Target up", "Target right"})
            ExpectClearOfTheBanner(SpriteRectOf(target), target);
        ExpectClearOfTheBanner(SpriteRectOf("Frame"), "health bar");
        ExpectClearOfTheBanner(RectOf("Pause"), "pause button");
    }

    // Both characters' feet stand above any lane pad below them (a squarer screen lifts the
    // pads): no pad covers their legs.
    void ExpectCharactersStandAboveThePads() const {
        const engine::Component* characters[] = {screen->characterControl.get(),
                                                 screen->mukbangControl.get()};
        for (const engine::Component* c : characters) {
            ASSERT_NE(c, nullptr);
            const auto* body = c->gameObject()->GetComponentInChildren<engine::SpriteRenderer>();
            ASSERT_NE(body, nullptr) << c->gameObject()->name;
            const engine::Rect r = SpriteRectOf(body->gameObject()->name);
            // The legs: the middle fifth of the picture, whose sides are clear margin and arms.
            const float legsLeft = r.x + r.width * 0.4f, legsRight = r.xMax() - r.width * 0.4f;
            for (const char* lane : {"Lane left", "Lane down", "Lane up", "Lane right"}) {
                const engine::Rect pad = RectOf(lane);
                if (pad.xMax() <= legsLeft || pad.x >= legsRight)
                    continue;  // beside them
                EXPECT_GE(r.y, pad.yMax() - 2) << c->gameObject()->name << " behind " << lane;
            }
        }
    }

    void ExpectThumbSizedLanesInTheSafeArea() const {
        for (const char* lane : {"Lane left", "Lane down", "Lane up", "Lane right"}) {
            engine::Rect r = RectOf(lane);
            // 140 of 720 design lines: about a fifth of the screen's height, some 1.3 cm on a
            // phone held sideways.
            EXPECT_GE(r.width, 140) << lane;
            EXPECT_GE(r.height, 140) << lane;
            ExpectInsideSafeArea(r, lane);
        }
        ExpectInsideSafeArea(RectOf("Pause"), "pause button");
        // The two thumbs' pads do not touch each other.
        EXPECT_LT(RectOf("Lane down").xMax(), RectOf("Lane up").x);
    }

    services::fake::ScopedFakeServices fakes;
    play::SceneProcess* screen = nullptr;
    play::Autoplay* autoplay = nullptr;
    float practiceRate = 0;  // the next Open plays a practice run at this rate
};

TEST_F(GamePlaySceneTest, MidSongAtEveryShapeFillsTheScreenAndKeepsTheLanesInReach) {
    for (const Shape& s : kEveryShape) {
        SCOPED_TRACE(s.name);
        Open(s);
        ASSERT_TRUE(RunUntil([&] { return BusyMoment(); }, 90)) << "no busy moment in the song";
        const engine::FrameCapture& shot = Shot(fmt::format("mid-song-{}", s.name));
        ASSERT_EQ(shot.width, s.width);
        ASSERT_EQ(shot.height, s.height);
        ExpectNoBars(shot);
        ExpectThumbSizedLanesInTheSafeArea();
        ExpectPlayClearOfTheBanner();
        ExpectNothingUnderTheBanner("mid-song");
        ExpectCharactersStandAboveThePads();
        EXPECT_EQ(screen->lossCount(), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(GamePlaySceneTest, TheButtonsAnswerFingers) {
    Open(kDesktop, false);
    RunUntil([&] { return play::NoteReader::use->startGame(); }, 5);
    // A lane pad holds its lane while the finger is down.
    Draw();
    engine::PointerEvent down;
    down.pointerId = 3;
    down.phase = engine::PointerPhase::Down;
    down.position = RectOf("Lane up").center();
    engine->input().Queue(down);
    Frame();
    EXPECT_TRUE(play::ArrowInput::use->Press(2));
    EXPECT_FALSE(play::ArrowInput::use->Press(1));
    engine::PointerEvent up = down;
    up.phase = engine::PointerPhase::Up;
    engine->input().Queue(up);
    Frame();
    EXPECT_FALSE(play::ArrowInput::use->Press(2));

    Tap("Pause");
    EXPECT_EQ(screen->state(), GAMESTATE::PAUSE);
    Tap("Resume");
    EXPECT_EQ(screen->state(), GAMESTATE::PLAYING);
    Tap("Pause");
    Tap("Retry");
    EXPECT_EQ(screen->state(), GAMESTATE::PLAYING);
    EXPECT_TRUE(engine->Find("In play")->activeSelf());
    Tap("Pause");
    Tap("Menu");
    EXPECT_EQ(engine->activeSceneName(), "Menu");
}

TEST_F(GamePlaySceneTest, PausePanelWinPanelAndLossPanelShowTheirButtonsAtEveryShape) {
    for (const Shape& s : kEveryShape) {
        SCOPED_TRACE(s.name);
        Open(s);
        ASSERT_TRUE(RunUntil([&] { return screen->comboCount() >= 5; }, 60));
        screen->TogglePause();
        ASSERT_EQ(screen->state(), GAMESTATE::PAUSE);
        ExpectNoBars(Shot(fmt::format("pause-panel-{}", s.name)));
        ExpectClearOfTheBanner(RectOf("Card"), "pause panel");
        ExpectNothingUnderTheBanner("pause panel");
        for (const char* button : {"Resume", "Retry", "Menu"}) {
            ExpectInsideSafeArea(RectOf(button), button);
            ExpectButtonClearOfTheBanner(button);
        }
        screen->TogglePause();

        // The song's end, as the chart player reports it.
        screen->FinishedMusic();
        ASSERT_EQ(screen->state(), GAMESTATE::WIN);
        for (int i = 0; i < 5; ++i)
            Frame();
        ExpectNoBars(Shot(fmt::format("win-panel-after-pause-{}", s.name)));
        ExpectNothingUnderTheBanner("win panel");
        EXPECT_EQ(screen->scoreText->text, std::to_string(screen->scorePoints()));
        ExpectInsideSafeArea(RectOf("Retry"), "retry");

        // Retry, and let every note go by.
        autoplay->gameObject()->SetActive(false);
        screen->ClickRetry();
        ASSERT_TRUE(RunUntil([&] { return screen->state() == GAMESTATE::FAIL; }, 120));
        for (int i = 0; i < 5; ++i)
            Frame();
        ExpectNoBars(Shot(fmt::format("loss-panel-{}", s.name)));
        ExpectClearOfTheBanner(RectOf("Card"), "loss panel");
        ExpectNothingUnderTheBanner("loss panel");
        for (const char* button : {"Retry", "Menu"}) {
            ExpectInsideSafeArea(RectOf(button), button);
            ExpectButtonClearOfTheBanner(button);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(GamePlaySceneTest, TheWinPanelSuggestsTheSongsThatFollowAtEveryShape) {
    for (const Shape& s : kEveryShape) {
        SCOPED_TRACE(s.name);
        engine::PreferenceStore::DeleteAll();
        Open(s);
        ASSERT_TRUE(RunUntil([&] { return screen->comboCount() >= 5; }, 60));
        screen->FinishedMusic();
        ASSERT_EQ(screen->state(), GAMESTATE::WIN);
        for (int i = 0; i < 5; ++i)
            Frame();
        const engine::FrameCapture& shot = Shot(fmt::format("win-panel-{}", s.name));
        ExpectNoBars(shot);
        // Tamberlo at normal is the pack's second song: seven follow it, locked ones too.
        auto* next = engine->FindObjectOfType<menu::WinMenu>();
        ASSERT_NE(next, nullptr);
        ASSERT_EQ(next->ListCell.size(), 7u);
        EXPECT_EQ(next->ListCell[0]->text->text, "Pixel Heart");
        EXPECT_EQ(next->ListCell[1]->text->text, "Mango Mambo");
        for (const char* element : {"Card", "Retry", "Menu", "Up next", "Score", "Watch replay"}) {
            ExpectInsideSafeArea(RectOf(element), element);
            ExpectClearOfTheBanner(RectOf(element), element);
        }
        for (const char* button : {"Retry", "Menu", "Watch replay"})
            ExpectButtonClearOfTheBanner(button);
        // The song left a replay: its button sits on the card, clear of the others.
        const engine::Rect replay = RectOf("Watch replay");
        const engine::Rect card = RectOf("Card");
        EXPECT_TRUE(replay.x >= card.x && replay.xMax() <= card.xMax() && replay.y >= card.y &&
                    replay.yMax() <= card.yMax());
        for (const char* other : {"Score", "Retry", "Menu", "List"}) {
            const engine::Rect o = RectOf(other);
            const bool apart = replay.xMax() <= o.x || o.xMax() <= replay.x ||
                               replay.yMax() <= o.y || o.yMax() <= replay.y;
            EXPECT_TRUE(apart) << other;
        }
        // The first rows show whole inside the list, readable at a glance.
        const engine::Rect list = RectOf("List");
        for (size_t i = 0; i < 3; ++i) {
            const engine::Rect row = next->ListCell[i]
                                         ->gameObject()
                                         ->GetComponent<engine::RectTransform>()
                                         ->screenRect();
            EXPECT_GE(row.y, list.y - 0.5f) << i;
            EXPECT_LE(row.yMax(), list.yMax() + 0.5f) << i;
            EXPECT_GE(row.height, 90) << i;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(GamePlaySceneTest, AfterTheCataloguesLastSongTheWinPanelSaysSo) {
    engine::PreferenceStore::DeleteAll();
    Open(kDesktop, true, "overclock", 2);
    ASSERT_TRUE(RunUntil([&] { return screen->comboCount() >= 3; }, 60));
    screen->FinishedMusic();
    for (int i = 0; i < 5; ++i)
        Frame();
    ExpectNoBars(Shot("win-panel-last-song"));
    auto* next = engine->FindObjectOfType<menu::WinMenu>();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->ListCell.empty());
    ExpectInsideSafeArea(RectOf("Last song"), "the last song's note");
    ExpectClearOfTheBanner(RectOf("Card"), "win panel");
}

TEST_F(GamePlaySceneTest, AWinThatCannotBeSavedSaysSoOnTheWinPanel) {
    // A data folder where the store's temporary file goes is a folder: no save can be made, not
    // even by root.
    const char* base = std::getenv("GAME_DATA_DIR");
    const fs::path data = fs::path(base ? base : "/tmp") / fmt::format("win-unsaved-{}", getpid());
    fs::remove_all(data);
    fs::create_directories(data / "preferences.dat.tmp" / "in-the-way");
    engine::SetDataPath(data);
    engine::PreferenceStore::Reload();
    Open(kDesktop);
    ASSERT_TRUE(RunUntil([&] { return screen->comboCount() >= 3; }, 60));
    screen->FinishedMusic();
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_EQ(screen->state(), GAMESTATE::WIN);
    auto* next = engine->FindObjectOfType<menu::WinMenu>();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next->heading.get(), nullptr);
    EXPECT_EQ(next->heading->text,
              "Your progress is not being saved in " + data.string() + " (File exists)");
    EXPECT_FALSE(next->ListCell.empty()) << "the suggestions are there below it";
    ExpectNoBars(Shot("win-panel-not-saved"));
    ExpectClearOfTheBanner(RectOf("Up next"), "the heading");
    ExpectNothingUnderTheBanner("win panel, not saved");

    // Once a save succeeds the next win's panel says nothing of it.
    fs::remove_all(data / "preferences.dat.tmp");
    ASSERT_TRUE(engine::PreferenceStore::Save());
    next->GenerateNextCells(*catalogue::SongData::Song());
    EXPECT_EQ(next->heading->text, "Up next");

    TearDown();
    engine::SetDataPath({});
    engine::PreferenceStore::Reload();
    fs::remove_all(data);
    SetUp();
}

TEST_F(GamePlaySceneTest, ATapOnASuggestionPlaysThatSong) {
    engine::PreferenceStore::DeleteAll();
    Open(kDesktop);
    ASSERT_TRUE(RunUntil([&] { return screen->comboCount() >= 3; }, 60));
    screen->FinishedMusic();
    for (int i = 0; i < 3; ++i)
        Frame();
    auto* next = engine->FindObjectOfType<menu::WinMenu>();
    ASSERT_NE(next, nullptr);
    ASSERT_FALSE(next->ListCell.empty());
    // The won song is stored and unlocked; the suggestion is the catalogue's own record.
    const catalogue::MenuSong& won = *catalogue::SongData::Song();
    EXPECT_GE(catalogue::ScoreManager::manager->GetStars(won), 1);
    EXPECT_EQ(engine::PreferenceStore::GetString("justPlayed"), "tamberlo");
    const menu::SongRef chosen = next->ListCell[0]->song;
    ASSERT_EQ(chosen->song, "pixel-heart");
    Tap(next->ListCell[0]->gameObject());
    Frame();
    EXPECT_EQ(engine->activeSceneName(), "GamePlay");
    EXPECT_EQ(catalogue::SongData::Song(), chosen);
    screen = engine->FindObjectOfType<play::SceneProcess>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->state(), GAMESTATE::IDLD);
    ASSERT_TRUE(RunUntil([&] { return screen->state() == GAMESTATE::PLAYING; }, 5));
    EXPECT_EQ(screen->song(), chosen.get());
}

}  // namespace

namespace {

using testing_support::ScopedSetting;

TEST_F(GamePlaySceneTest, HitErrorMeterAndResultDetailsShowTheSongsTimings) {
    {
        // Off by default: the meter's object hides itself.
        Open(kDesktop, false);
        auto* meter = engine->FindObjectOfType<play::HitErrorMeter>(true);
        ASSERT_NE(meter, nullptr);
        EXPECT_FALSE(meter->gameObject()->activeSelf());
        TearDown();
        SetUp();
    }
    ScopedSetting on("GAME_HIT_ERROR_METER", "true");
    Open(kDesktop);
    auto* meter = engine->FindObjectOfType<play::HitErrorMeter>();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(RunUntil([&] { return screen->stats().taps() >= 25; }, 90));
    Frame();
    // The last 20 taps, each at its error's place: autoplay presses in the first frame at or
    // past a note, so up to a frame late, right of the middle.
    ASSERT_EQ(meter->ticksShown(), play::PlayStats::kRecent);
    const play::PlayStats& stats = screen->stats();
    for (size_t i = 0; i < meter->ticksShown(); ++i) {
        EXPECT_FLOAT_EQ(meter->tickPosition(i), play::HitErrorMeter::Position(stats.recent(i)));
        EXPECT_GE(meter->tickPosition(i), 0.5f);
        EXPECT_LE(meter->tickPosition(i), play::HitErrorMeter::Position(34));
    }
    const engine::FrameCapture& shot = Shot("hit-error-meter");
    ExpectNoBars(shot);
    ExpectInsideSafeArea(RectOf("Hit errors"), "hit-error meter");
    // Clear of the lane pads.
    EXPECT_GT(RectOf("Hit errors").x, RectOf("Lane down").xMax());
    EXPECT_LT(RectOf("Hit errors").xMax(), RectOf("Lane up").x);

    screen->FinishedMusic();
    for (int i = 0; i < 5; ++i)
        Frame();
    ExpectNoBars(Shot("win-panel-details"));
    auto* details = engine->FindObjectOfType<play::ResultDetails>();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->ValueOf("Sick"), std::to_string(stats.steps(play::PressState::Sick)));
    EXPECT_EQ(details->ValueOf("Good"), std::to_string(stats.steps(play::PressState::Good)));
    EXPECT_EQ(details->ValueOf("Misses"), std::to_string(screen->lossCount()));
    EXPECT_EQ(details->ValueOf("Longest combo"), std::to_string(stats.longestCombo()));
    EXPECT_EQ(details->ValueOf("Mean error"), play::FormatErrorMs(stats.meanError()));
    ExpectInsideSafeArea(RectOf("Details"), "details");
    // One line just below the card, over none of it.
    EXPECT_LE(RectOf("Details").yMax(), RectOf("Card").y + 0.5f);

    // Lost: the loss panel's own details.
    autoplay->gameObject()->SetActive(false);
    screen->ClickRetry();
    ASSERT_TRUE(RunUntil([&] { return screen->state() == GAMESTATE::FAIL; }, 120));
    for (int i = 0; i < 5; ++i)
        Frame();
    ExpectNoBars(Shot("loss-panel-details"));
    play::ResultDetails* lossDetails = nullptr;
    for (auto* d : engine->FindObjectsOfType<play::ResultDetails>(false))
        lossDetails = d;
    ASSERT_NE(lossDetails, nullptr);
    EXPECT_EQ(lossDetails->ValueOf("Misses"), std::to_string(screen->lossCount()));
    EXPECT_EQ(lossDetails->ValueOf("Sick"), "0");
    EXPECT_EQ(lossDetails->ValueOf("Mean error"), "-");
    // The loss card is small: the details sit below it.
    EXPECT_LE(RectOf("Details").yMax(), RectOf("Card").y + 0.5f);
}

TEST_F(GamePlaySceneTest, TheHitErrorMeterFitsBetweenThePadsAtEveryShape) {
    ScopedSetting on("GAME_HIT_ERROR_METER", "true");
    for (const Shape& s : kEveryShape) {
        SCOPED_TRACE(s.name);
        Open(s);
        ASSERT_TRUE(RunUntil([&] { return screen->stats().taps() >= 8; }, 60));
        Draw();
        ExpectNoBars(Shot(fmt::format("hit-error-meter-{}", s.name)));
        const engine::Rect meter = RectOf("Hit errors");
        ExpectInsideSafeArea(meter, "hit-error meter");
        EXPECT_GE(meter.width, 200);
        // The bar and its early and late labels are clear of the lane pads.
        for (const char* label : {"Early", "Late"}) {
            EXPECT_GT(RectOf(label).x, RectOf("Lane down").xMax()) << label;
            EXPECT_LT(RectOf(label).xMax(), RectOf("Lane up").x) << label;
        }
        EXPECT_GT(meter.x, RectOf("Lane down").xMax());
        EXPECT_LT(meter.xMax(), RectOf("Lane up").x);
        ExpectNothingUnderTheBanner("the hit-error meter");
        TearDown();
        SetUp();
    }
}

}  // namespace

namespace {

// A key pressed and let go in the window, as SDL delivers it.
void PressKey(SDL_Scancode code) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}

// R restarts the song at once, mid-song, paused and on the loss panel; a lane bound to R keeps
// it, and presses with it instead.
TEST_F(GamePlaySceneTest, TheRestartKeyStartsTheSongAgainAtOnce) {
    Open(kDesktop);
    // The song is back at its start: the clock in its pre-roll, nothing scored yet.
    auto restarted = [&] {
        return RunUntil([&] { return play::NoteReader::SongTime < 0; }, 3) &&
               screen->state() == GAMESTATE::PLAYING && screen->scorePoints() == 0 &&
               screen->lossCount() == 0;
    };
    ASSERT_TRUE(RunUntil([&] { return screen->comboCount() >= 5; }, 60));
    ASSERT_GT(play::NoteReader::SongTime, 1000);
    PressKey(SDL_SCANCODE_R);
    EXPECT_TRUE(restarted()) << "mid-song";

    ASSERT_TRUE(RunUntil([&] { return screen->comboCount() >= 2; }, 60));
    screen->TogglePause();
    ASSERT_EQ(screen->state(), GAMESTATE::PAUSE);
    PressKey(SDL_SCANCODE_R);
    EXPECT_TRUE(restarted()) << "paused";

    autoplay->gameObject()->SetActive(false);
    ASSERT_TRUE(RunUntil([&] { return screen->state() == GAMESTATE::FAIL; }, 120));
    PressKey(SDL_SCANCODE_R);
    EXPECT_TRUE(restarted()) << "on the loss panel";
    TearDown();
    SetUp();

    ScopedSetting keys("GAME_LANE_KEYS", "D|Left,F|Down,R|Up,K|Right");
    Open(kDesktop, false);
    ASSERT_TRUE(RunUntil([&] { return play::NoteReader::use->startGame(); }, 5));
    Frame();
    const float at = play::NoteReader::SongTime;
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.scancode = SDL_SCANCODE_R;
    down.key.state = SDL_PRESSED;
    SDL_PushEvent(&down);
    Frame();
    EXPECT_TRUE(play::ArrowInput::use->Press(2)) << "R presses the up lane";
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_PushEvent(&up);
    Frame();
    EXPECT_EQ(screen->state(), GAMESTATE::PLAYING);
    EXPECT_GT(play::NoteReader::SongTime, at) << "the song went on";
}

}  // namespace

namespace {

// A practice run says so on the play screen, with its rate; normal play shows no such label.
TEST_F(GamePlaySceneTest, APracticeRunIsLabelledWithItsRate) {
    for (float rate : {0.9f, 0.75f, 0.0f}) {
        SCOPED_TRACE(rate);
        practiceRate = rate;
        Open(kTablet);
        ASSERT_TRUE(RunUntil([&] { return screen->comboCount() >= 3; }, 60));
        engine::GameObject* plate = engine->Find("Practice label");
        if (rate == 0) {
            EXPECT_TRUE(plate == nullptr || !plate->activeInHierarchy());
        } else {
            ASSERT_NE(plate, nullptr);
            EXPECT_TRUE(plate->activeInHierarchy());
            EXPECT_EQ(screen->practiceLabel->text,
                      rate == 0.9f ? "Practice \u00d70.9" : "Practice \u00d70.75");
            ExpectInsideSafeArea(RectOf("Practice label"), "practice label");
            ExpectNothingUnderTheBanner("practice label");
            if (rate == 0.9f)
                ExpectNoBars(Shot("practice-label-1024x768"));
        }
        TearDown();
        SetUp();
    }
    practiceRate = 0;
}

}  // namespace

namespace {

// From the song's close-up start until the view opens, the health bar's icons never sit over a
// status line the player can see: the line fades out of their way and back.
TEST_F(GamePlaySceneTest, TheStartZoomKeepsTheIconsOffAVisibleStatusLine) {
    Open(kDesktop);
    engine::Text* status = screen->text.get();
    ASSERT_NE(status, nullptr);
    int faded = 0, shown = 0;
    for (int frame = 0; frame < 150; ++frame) {
        Draw();
        const engine::Rect line = RectOf("Status");
        if (status->color.a < 0.05f) {
            ++faded;
            continue;
        }
        ++shown;
        for (const char* icon : {"Opponent icon", "Player icon"}) {
            const engine::Rect r = SpriteRectOf(icon);
            const engine::Rect over = engine::Rect::Intersect(r, line);
            EXPECT_TRUE(over.width < 0.5f || over.height < 0.5f)
                << icon << " over the status line at frame " << frame << " zoom "
                << screen->cameraSceneObject->orthographicSize << " alpha " << status->color.a
                << " icon " << r.y << ".." << r.yMax() << " line " << line.y;
        }
    }
    EXPECT_GT(faded, 0) << "the start is a close-up";
    EXPECT_GT(shown, 0) << "the line comes back";
    EXPECT_NEAR(status->color.a, 0.85f, 0.01f);
}

}  // namespace
