// The song menu's scene file drawn offscreen at phone, tablet and desktop shapes: every tab, its
// practice choice and settings button, and a locked song's rewarded video over it. The pictures
// go to the build folder (screenshots/);
// the checks are what a player would notice: no bars at the edges, the tabs and rows inside the
// safe area and clear of the banner, rows big enough to read and to tap.
#include "ads/AdMediationManager.h"
#include "app/PlayRun.h"
#include "menu/SettingsScreen.h"
#include "menu/TabsManager.h"
#include "catalogue/SongData.h"
#include "play/Practice.h"
#include "support/app/SceneWindowTest.h"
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
#include "platform/ui.h"

#include <fmt/format.h>
#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using app::testing::kDesktop;
using app::testing::kEveryShape;
using app::testing::Shape;

class MenuSceneTest : public app::testing::SceneWindowTest {
  protected:
    void SetUp() override {
        SceneWindowTest::SetUp();
        const char* base = std::getenv("GAME_DATA_DIR");
        data_ = fs::path(base ? base : "/tmp") / fmt::format("menu-scene-{}", getpid());
        fs::remove_all(data_);
        engine::SetDataPath(data_);
        engine::PreferenceStore::Reload();
        // The desktop's house ads, loading at once: the banner shows, the video plays.
        services::ServiceSet set = services::Installed();
        set.adMediation = house_ = std::make_shared<services::desktop::DesktopAdMediation>(
            services::desktop::HouseAdOptions{services::desktop::HouseAdFill::Always, 0});
        services::Install(set);
    }
    void TearDown() override {
        Close();
        SceneWindowTest::TearDown();
        engine::SetDataPath({});
        engine::PreferenceStore::Reload();
        fs::remove_all(data_);
    }
    void Close() {
        catalogue::SongData::SetSong(nullptr);
        CloseWindow();
    }

    void Open(const Shape& shape, bool withBanner = true) {
        Close();
        ASSERT_NO_FATAL_FAILURE(OpenWindow(shape));
        services::AttachTo(*engine);
        // As the game starts: the ad manager first, so the menu's banner request finds it.
        ads::AdMediationManager::Instance();
        app::RegisterMenuScene(*engine);
        engine->RegisterScene("GamePlay", [](engine::Engine&) {});
        engine->RegisterScene("Settings", [](engine::Engine&) {});
        ASSERT_TRUE(engine->LoadSceneImmediately(app::kMenuScene));
        ASSERT_TRUE(app::MenuSceneLoaded(*engine)) << app::MenuSceneError(*engine);
        manager = engine->FindObjectOfType<menu::TabsManager>();
        ASSERT_NE(manager, nullptr);
        Frames(10);  // the first tab's cells, the banner
        if (withBanner) {
            ASSERT_NE(services::desktop::HouseBannerView::Shown(*engine), nullptr);
        }
    }

    // Swipes the tab row until the tab shows whole, then taps it.
    void OpenTab(size_t index) {
        menu::Tabs* tab = manager->tabButtons()[index].get();
        engine::GameObject* row = tab->transform()->parent()->parent()->gameObject();
        for (int tries = 0; tries < 8; ++tries) {
            window->RequestCapture();
            Frame();
            const engine::Rect view = RectOf(row), r = RectOf(tab->gameObject());
            float by = r.xMax() > view.xMax() + 0.5f ? view.xMax() - r.xMax() - 30
                       : r.x < view.x - 0.5f         ? view.x - r.x + 30
                                                     : 0;
            if (by == 0)
                break;
            engine::Vector2 at = view.center();
            Pointer(engine::PointerPhase::Down, at);
            for (int i = 1; i <= 8; ++i) {
                at.x += by / 8 + (by > 0 ? 2.0f : -2.0f);
                Pointer(engine::PointerPhase::Move, at);
            }
            for (int i = 0; i < 6; ++i)
                Pointer(engine::PointerPhase::Move, at);
            Pointer(engine::PointerPhase::Up, at);
            Frames(20);
        }
        Tap(tab->gameObject());
        ASSERT_EQ(manager->shownTab(), static_cast<int>(index));
        Frames(3);
    }

    // The tab row and the list within the safe area, the list clear of the banner, the rows
    // that show wholly inside the list tall enough to read and tap.
    // Every tab is inside the row's view or wholly out of it: none is cut at the row's edge
    // (with the row at rest where it starts).
    void ExpectNoTabCut() {
        const engine::Rect row =
            RectOf(manager->tabButtons()[0]->transform()->parent()->parent()->gameObject());
        int whole = 0;
        for (const auto& tab : manager->tabButtons()) {
            const engine::Rect r = RectOf(tab->gameObject());
            const bool inside = r.x >= row.x - 0.5f && r.xMax() <= row.xMax() + 0.5f;
            const bool outside = r.xMax() <= row.x + 0.5f || r.x >= row.xMax() - 0.5f;
            EXPECT_TRUE(inside || outside) << tab->text->text << " cut at the row's edge: " << r.x
                                             << ".." << r.xMax() << " in " << row.x << ".." << row.xMax();
            whole += inside;
        }
        EXPECT_GE(whole, 2);
    }

    // The tab row and the list within the safe area, the list clear of the banner, the rows
    // that show wholly inside the list tall enough to read and tap.
    void ExpectReadableLayout(const std::string& what) {
        const engine::Rect safe = engine::Screen::safeArea();
        // The content's parent is the window the rows are seen through; the content itself may
        // reach beyond it.
        engine::GameObject* list = manager->content->transform()->parent()->gameObject();
        const engine::Rect view = RectOf(list);
        engine::GameObject* row =
            manager->tabButtons()[0]->transform()->parent()->parent()->gameObject();
        ExpectInside(safe, RectOf(row), what + ": tab row");
        ExpectInside(safe, view, what + ": list");
        if (auto* banner = services::desktop::HouseBannerView::Shown(*engine)) {
            // Rectangles grow upward from y, so this sets the list's lower edge against the
            // banner's upper one.
            EXPECT_GE(view.y, banner->strip()->screenRect().yMax() - 0.5f) << what << ": banner";
        }
        int whole = 0;
        for (const auto& c : manager->cells()) {
            const engine::Rect r = RectOf(c->gameObject());
            EXPECT_GE(r.height, 110) << what;
            EXPECT_GE(r.width, 700) << what;
            if (r.y >= view.y - 0.5f && r.yMax() <= view.yMax() + 0.5f)
                ++whole;
        }
        if (!manager->cells().empty()) {
            // Three whole rows, or all of them on a shorter tab: two cells ask for min(3, 2) = 2.
            // An empty tab passes, so a caller that needs songs must check for them itself.
            EXPECT_GE(whole, std::min<int>(3, static_cast<int>(manager->cells().size()))) << what;
        }
    }

    services::fake::ScopedFakeServices fakes;
    std::shared_ptr<services::desktop::DesktopAdMediation> house_;
    fs::path data_;
    menu::TabsManager* manager = nullptr;
};

TEST_F(MenuSceneTest, EveryTabAtEveryShapeFillsTheScreenWithReadableRows) {
    for (const Shape& s : kEveryShape) {
        SCOPED_TRACE(s.name);
        Open(s);
        ASSERT_FALSE(manager->tabButtons().empty());
        // As the menu opens, the row at its start.
        Shot(fmt::format("menu-tab-row-{}", s.name));
        ExpectNoTabCut();
        for (size_t t = 0; t < manager->tabButtons().size(); ++t) {
            const std::string tab = manager->tabButtons()[t]->text->text;
            SCOPED_TRACE(tab);
            OpenTab(t);
            const engine::FrameCapture& shot = Shot(fmt::format("menu-{}-{}", tab, s.name));
            ASSERT_EQ(shot.width, s.width);
            ASSERT_EQ(shot.height, s.height);
            ExpectNoBars(shot);
            ExpectReadableLayout(tab);
            EXPECT_THAT(app::testing::UnderTheBanner(*engine), ::testing::IsEmpty());
            EXPECT_FALSE(manager->cells().empty()) << "the pack's tabs all hold songs";
        }
    }
}

TEST_F(MenuSceneTest, TheStripNamingAnUnplayableSongSitsAboveTheBanner) {
    catalogue::SongData::SetUnplayable(
        "Song gridlock cannot be played: the chart songs/gridlock/gridlock-hard_output.json is "
        "missing or unreadable");
    Open(kDesktop);
    ExpectNoBars(Shot("menu-unplayable-song"));
    engine::GameObject* strip = manager->notice->gameObject();
    ASSERT_TRUE(strip->activeInHierarchy());
    const engine::Rect r = RectOf(strip);
    auto* banner = services::desktop::HouseBannerView::Shown(*engine);
    ASSERT_NE(banner, nullptr);
    const engine::Rect b = banner->strip()->screenRect();
    EXPECT_GE(r.y, b.yMax() - 0.5f) << "the strip clears the banner";
    EXPECT_LE(r.yMax(), RectOf(manager->tabButtons()[0]->gameObject()).y) << "below the tabs";
}

TEST_F(MenuSceneTest, TheWidestAndSquarestScreensAreFilledToo) {
    // Aspect ratios of about 2.33 and 1.33. Only the tab shown on opening is checked, hence the
    // fixed HOT.
    for (const Shape& s :
         {Shape{"2520x1080", 2520, 1080, {}}, Shape{"1440x1080", 1440, 1080, {}}}) {
        SCOPED_TRACE(s.name);
        Open(s);
        const engine::FrameCapture& shot = Shot(fmt::format("menu-HOT-{}", s.name));
        ExpectNoBars(shot);
        ExpectReadableLayout("HOT");
    }
}

// A portrait window shows the picture whole at 4:3, bars above and below, every play button on
// screen; a square one too.
TEST_F(MenuSceneTest, APortraitWindowShowsTheWholePictureBetweenBars) {
    for (const Shape& s : {Shape{"720x1280", 720, 1280, {}}, Shape{"900x900", 900, 900, {}}}) {
        SCOPED_TRACE(s.name);
        Open(s);
        EXPECT_EQ(engine::Screen::width(), 960);
        EXPECT_EQ(engine::Screen::height(), 720);
        const engine::FrameCapture& shot = Shot(fmt::format("menu-HOT-{}", s.name));
        ASSERT_EQ(shot.width, s.width);
        // The bars: black at the top and bottom edges, the picture in the middle.
        for (int x : {2, s.width / 2, s.width - 3}) {
            for (int y : {1, s.height - 2}) {
                const engine::Color c = shot.At(x, y);
                EXPECT_LT(c.r + c.g + c.b, 0.02f) << x << "," << y;
            }
        }
        const engine::Color middle = shot.At(s.width / 2, s.height / 2);
        EXPECT_GT(middle.r + middle.g + middle.b, 0.06f);
        ExpectReadableLayout("HOT");
        for (const auto& cell : manager->cells()) {
            const engine::Rect play = RectOf(cell->nextButton->gameObject());
            if (play.y >= RectOf(manager->content->transform()->parent()->gameObject()).y)
                ExpectInside(engine::Screen::safeArea(), play, cell->song->song);
        }
    }
}

// Nobody touching the menu: after a second and a half it is drawn four times a second instead
// of every frame (the game runs on); a touch brings back every frame at once.
TEST_F(MenuSceneTest, AnIdleMenuIsDrawnLessOftenUntilItIsTouched) {
    Open({"640x360", 640, 360, {}});
    window->SetDrawing(true);
    auto drawnOver = [&](int frames) {
        const int64_t before = window->framesDrawn();
        Frames(frames);
        return window->framesDrawn() - before;
    };
    EXPECT_EQ(drawnOver(30), 30) << "the first second after a touch: every frame";
    Frames(15);
    // 60 frames (two seconds) idle: 4 a second, each on the first frame a quarter second after
    // the last drawn.
    const int64_t idle = drawnOver(60);
    EXPECT_GE(idle, 7);
    EXPECT_LE(idle, 9);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 100;
    move.motion.y = 100;
    SDL_PushEvent(&move);
    EXPECT_EQ(drawnOver(30), 30) << "touched again: every frame";
    window->SetDrawing(false);
}

TEST_F(MenuSceneTest, ALockedSongWithNoVideoToShowSaysSo) {
    // No video and no interstitial in its place: nothing can start the song.
    services::ServiceSet set = services::Installed();
    set.adMediation = house_ = std::make_shared<services::desktop::DesktopAdMediation>(
        services::desktop::HouseAdOptions{services::desktop::HouseAdFill::Never, 0});
    services::Install(set);
    Open({"1280x720", 1280, 720, {}}, false);
    OpenTab(2);
    menu::MenuCell* locked = nullptr;
    for (const auto& c : manager->cells()) {
        if (c->song->song == "mango-mambo")
            locked = c.get();
    }
    ASSERT_NE(locked, nullptr);
    EXPECT_FALSE(manager->notice->gameObject()->activeInHierarchy());
    Tap(locked->gameObject());
    Frames(2);
    EXPECT_EQ(house_->openAd(), nullptr);
    EXPECT_EQ(engine->activeSceneName(), app::kMenuScene);
    ASSERT_TRUE(manager->notice->gameObject()->activeInHierarchy());
    EXPECT_EQ(manager->noticeText->text, "No video available, try again later");
    ExpectNoBars(Shot("menu-no-video"));
    // It goes after a few seconds.
    Frames(static_cast<int>(manager->noticeSeconds * 30) + 5);
    EXPECT_FALSE(manager->notice->gameObject()->activeInHierarchy());
}

TEST_F(MenuSceneTest, ALockedSongStartsOnlyOnceItsRewardedVideoIsWatchedToItsEnd) {
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched to its end" : "closed early");
        Open(kDesktop);
        // The catalogue's first tab of its own, POP, holds the locked Mango Mambo.
        OpenTab(2);
        menu::MenuCell* locked = nullptr;
        for (const auto& c : manager->cells()) {
            if (c->song->song == "mango-mambo")
                locked = c.get();
        }
        ASSERT_NE(locked, nullptr);
        ASSERT_TRUE(house_->IsRewardedVideoAvailable());
        Tap(locked->gameObject());
        ASSERT_NE(house_->openAd(), nullptr);
        EXPECT_EQ(house_->openAd()->kind(), services::desktop::HouseAdKind::RewardedVideo);
        Frames(60);  // two seconds into the video
        if (watched) {
            ExpectNoBars(Shot("menu-rewarded-video"));
            EXPECT_EQ(engine->activeSceneName(), app::kMenuScene) << "not before the video ends";
            Frames(100);
            ASSERT_TRUE(house_->openAd()->rewarded());
            Shot("menu-rewarded-video-earned");
        }
        Tap(house_->openAd()->closeButton()->gameObject());
        Frames(3);
        EXPECT_EQ(house_->openAd(), nullptr);
        if (!watched) {
            EXPECT_EQ(engine->activeSceneName(), app::kMenuScene);
            EXPECT_EQ(catalogue::SongData::Song(), nullptr);
            // The player is told why nothing started, above the banner.
            ASSERT_TRUE(manager->notice->gameObject()->activeInHierarchy());
            EXPECT_EQ(manager->noticeText->text, "Watch the video to the end to play this song");
            ExpectNoBars(Shot("menu-video-closed-early"));
            EXPECT_THAT(app::testing::UnderTheBanner(*engine), ::testing::IsEmpty());
            continue;
        }
        EXPECT_EQ(engine->activeSceneName(), app::kGamePlayScene);
        ASSERT_NE(catalogue::SongData::Song(), nullptr);
        EXPECT_EQ(catalogue::SongData::Song()->song, "mango-mambo");
    }
}

}  // namespace

TEST_F(MenuSceneTest, ThePracticeChoiceAndTheSettingsButtonSitBesideTheTabsAtEveryShape) {
    const char* labels[] = {"Practice 1.0x", "Practice 0.9x", "Practice 0.75x", "Normal play"};
    for (const Shape& s : kEveryShape) {
        SCOPED_TRACE(s.name);
        // Each shape opens on a new engine, whose session starts with ordinary runs.
        Open(s);
        engine::GameObject* practice = engine->Find("Practice");
        engine::GameObject* settings = engine->Find("Settings button");
        ASSERT_NE(practice, nullptr);
        ASSERT_NE(settings, nullptr);
        auto* options = engine->FindObjectOfType<menu::MenuOptions>();
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->label->text, "Normal play");
        // Round the four choices and on to 0.9x.
        for (const char* label : labels) {
            Tap(practice);
            EXPECT_EQ(options->label->text, label);
        }
        Tap(practice);
        Tap(practice);
        ASSERT_TRUE(play::Practice::chosen(*engine));
        EXPECT_EQ(play::Practice::rate(*engine), 0.9f);
        EXPECT_NE(options->plate->color, options->normalColor) << "a practice run shows clearly";

        const engine::FrameCapture& shot = Shot(fmt::format("menu-practice-{}", s.name));
        ExpectNoBars(shot);
        ExpectReadableLayout("HOT");
        const engine::Rect safe = engine::Screen::safeArea();
        const engine::Rect list = RectOf(manager->content->transform()->parent()->gameObject());
        const engine::Rect row =
            RectOf(manager->tabButtons()[0]->transform()->parent()->parent()->gameObject());
        for (engine::GameObject* b : {practice, settings}) {
            const engine::Rect r = RectOf(b);
            ExpectInside(safe, r, b->name);
            EXPECT_GE(r.x, row.xMax() - 0.5f) << b->name << ": clear of the tab row";
            EXPECT_GE(r.y, list.yMax() - 0.5f) << b->name << ": above the list";
            EXPECT_GE(r.height, 56) << b->name;
        }
        EXPECT_LE(RectOf(practice).xMax(), RectOf(settings).x);

        // The next song picked is practised at the rate shown.
        Tap(manager->cells()[0]->gameObject());
        Frames(3);
        EXPECT_EQ(engine->activeSceneName(), app::kGamePlayScene);
        EXPECT_TRUE(play::Practice::chosen(*engine));
        EXPECT_EQ(play::Practice::rate(*engine), 0.9f);
    }
    Open(kDesktop);
    Tap(engine->Find("Settings button"));
    Frames(2);
    EXPECT_EQ(engine->activeSceneName(), app::kSettingsScene);
}

namespace {

// The mouse as the window reports it: a motion to a design point (window y runs down), or a
// button going down or up there.
void MouseEvent(Uint32 type, engine::Vector2 at, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = which;
        e.motion.x = static_cast<Sint32>(at.x);
        e.motion.y = static_cast<Sint32>(720 - at.y);
    } else {
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<Sint32>(at.x);
        e.button.y = static_cast<Sint32>(720 - at.y);
    }
    SDL_PushEvent(&e);
}

void WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
}

float Brightness(const engine::Color& c) {
    return c.r + c.g + c.b;
}

TEST_F(MenuSceneTest, TheMouseLightsTheCellAndTheButtonUnderItAndAPressDarkensThem) {
    Open(kDesktop);
    ASSERT_FALSE(manager->cells().empty());
    engine::GameObject* cell = manager->cells()[0]->gameObject();
    engine::GameObject* settings = engine->Find("Settings button");
    ASSERT_NE(settings, nullptr);
    // Points on each plate clear of its labels and pictures: the cell between its second line
    // and its stars, the button's left end beside its label.
    Draw();  // laid out where it is drawn
    const engine::Rect c = RectOf(cell);
    const engine::Rect s = RectOf(settings);
    const engine::Vector2 onCell{c.x + c.width * 0.62f, c.y + c.height * 0.3f};
    const engine::Vector2 onButton{s.x + 12, s.center().y};
    auto colourAt = [&](engine::Vector2 p) {
        window->RequestCapture();
        Frame();
        return window->capture().At(static_cast<int>(p.x), 720 - 1 - static_cast<int>(p.y));
    };
    const engine::Color cellNormal = colourAt(onCell);
    const engine::Color buttonNormal = colourAt(onButton);

    MouseEvent(SDL_MOUSEMOTION, onCell);
    const engine::Color cellHover = colourAt(onCell);
    EXPECT_TRUE(cell->GetComponent<engine::Button>()->isHovered());
    EXPECT_GT(Brightness(cellHover), Brightness(cellNormal) + 0.15f) << "the cell lights";
    EXPECT_NEAR(Brightness(colourAt(onButton)), Brightness(buttonNormal), 0.02f);
    ExpectNoBars(Shot("menu-hover-cell"));

    MouseEvent(SDL_MOUSEMOTION, onButton);
    EXPECT_NEAR(Brightness(colourAt(onCell)), Brightness(cellNormal), 0.02f) << "left: dark again";
    const engine::Color buttonHover = colourAt(onButton);
    EXPECT_GT(Brightness(buttonHover), Brightness(buttonNormal) + 0.15f) << "the button lights";

    // Held down, it reads darker than at rest. The window losing the mouse lifts it without a
    // click and takes the hover too.
    MouseEvent(SDL_MOUSEBUTTONDOWN, onButton);
    EXPECT_LT(Brightness(colourAt(onButton)), Brightness(buttonNormal) - 0.15f);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_NEAR(Brightness(colourAt(onButton)), Brightness(buttonNormal), 0.02f);
    EXPECT_EQ(engine->activeSceneName(), app::kMenuScene);

    // The mouse leaving the window takes the hover with it.
    MouseEvent(SDL_MOUSEMOTION, onButton);
    EXPECT_GT(Brightness(colourAt(onButton)), Brightness(buttonNormal) + 0.15f);
    WindowEvent(SDL_WINDOWEVENT_LEAVE);
    EXPECT_NEAR(Brightness(colourAt(onButton)), Brightness(buttonNormal), 0.02f);

    // A finger's motion (reported as the touch mouse) does not hover.
    MouseEvent(SDL_MOUSEMOTION, onCell, SDL_TOUCH_MOUSEID);
    EXPECT_NEAR(Brightness(colourAt(onCell)), Brightness(cellNormal), 0.02f);
    EXPECT_FALSE(cell->GetComponent<engine::Button>()->isHovered());

    // A cell held down reads darker than at rest, and than lit.
    MouseEvent(SDL_MOUSEMOTION, onCell);
    MouseEvent(SDL_MOUSEBUTTONDOWN, onCell);
    EXPECT_LT(Brightness(colourAt(onCell)), Brightness(cellNormal) - 0.15f);
    ExpectNoBars(Shot("menu-pressed-cell"));
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Frame();
    EXPECT_EQ(engine->activeSceneName(), app::kMenuScene);
    EXPECT_NEAR(Brightness(colourAt(onCell)), Brightness(cellNormal), 0.02f);
}

}  // namespace
