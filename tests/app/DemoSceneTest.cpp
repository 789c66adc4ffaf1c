// The demo play screen built from its scene file offscreen: it loads cleanly, arrows fall onto
// lane targets that sit above their buttons and clear of the labels and the song list, a lane
// key lights its button and target, and the song list scrolls under the mouse and its wheel and
// still takes clicks; a pack without a usable scene file shows the problem in the window with a
// way out.
#include "app/DemoScene.h"
#include "app/ErrorScreen.h"
#include "platform/animation/Animator.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/render.h"
#include "platform/sdl/SdlFixture.h"
#include "platform/ui.h"
#include "platform/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace engine;
using engine::testing::SdlFixture;

namespace {

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

class DemoSceneTest : public SdlFixture {
  protected:
    void SetUp() override {
        SdlFixture::SetUp();
        // The song plays on the virtual device, as in the game's screenshot mode.
        audio = AudioSystem::CreateVirtual();
        audio->AttachTo(engine);
        LogCapture log;
        app::RegisterDemoScene(engine);
        engine.LoadSceneImmediately("Demo");
        Frame();
        for (const LogLine& line : log.Lines())
            EXPECT_EQ(line.level, LogLevel::Info) << line.text;
    }
    void TearDown() override {
        Time::SetTimeScale(1);
        SdlFixture::TearDown();
    }

    std::unique_ptr<AudioSystem> audio;

    Rect ScreenRectOf(const char* name) {
        GameObject* o = engine.Find(name);
        EXPECT_NE(o, nullptr) << name;
        auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
        return rt ? rt->screenRect() : Rect{};
    }

    static void Key(Uint32 type, SDL_Scancode code) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    // The mouse at design (x, y); the window shows the design 1:1, its y axis downwards.
    static void Mouse(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        int wx = static_cast<int>(x), wy = static_cast<int>(720 - y);
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = wx;
            e.motion.y = wy;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = wx;
            e.button.y = wy;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        SDL_PushEvent(&e);
    }
    static void Wheel(float x, float y, float notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.mouseX = static_cast<int>(x);
        e.wheel.mouseY = static_cast<int>(720 - y);
        e.wheel.y = static_cast<Sint32>(notches);
        e.wheel.preciseY = notches;
        SDL_PushEvent(&e);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            app->RunFrame(1.0 / 60.0);
    }
    std::string Status() { return engine.Find("Status")->GetComponent<Text>()->text; }
    // Clicks the row at design (x, y), or the next one up when (x, y) falls between rows, and
    // returns what the status line says of its label.
    std::string ClickRow(float x, float y) {
        GameObject* row = nullptr;
        for (int i = 0; i < 20 && !(row && row->name.rfind("Row", 0) == 0); ++i, y += 2)
            row = UiSystem::Raycast(engine, {x, y});
        EXPECT_TRUE(row && row->name.rfind("Row", 0) == 0) << (row ? row->name : "nothing");
        Mouse(SDL_MOUSEBUTTONDOWN, x, y);
        Frames(1);
        Mouse(SDL_MOUSEBUTTONUP, x, y);
        Frames(1);
        if (!row || row->name.rfind("Row", 0) != 0)
            return {};
        return "Picked " + row->transform()->GetChild(0)->gameObject()->GetComponent<Text>()->text;
    }
};

TEST_F(DemoSceneTest, NotesAndTargetsStayClearOfTheLabelsAndTheList) {
    const Rect status = ScreenRectOf("Status");
    const Rect title = ScreenRectOf("Title");
    const Rect list = ScreenRectOf("SongList");
    const Rect buttons = ScreenRectOf("LaneButtons");
    int notesSeen = 0;
    for (int frame = 0; frame < 120; ++frame) {
        Frame();
        for (const DrawItem& item : app->drawList().items()) {
            const auto* r = dynamic_cast<const SpriteRenderer*>(item.source_);
            if (!r)
                continue;
            const std::string& name = r->gameObject()->name;
            bool note = name == "Note";
            if (!note && name.rfind("Target", 0) != 0)
                continue;
            notesSeen += note;
            SCOPED_TRACE(name + " at frame " + std::to_string(frame));
            for (const Rect& kept : {status, title, list, buttons})
                EXPECT_FALSE(Overlap(item.dest, kept));
        }
    }
    EXPECT_GT(notesSeen, 120);  // several arrows on screen at every frame

    // Each target sits over the middle of its lane button.
    for (const char* lane : {"Left", "Down", "Up", "Right"}) {
        SCOPED_TRACE(lane);
        Rect pad = ScreenRectOf((std::string("Lane") + lane).c_str());
        Transform* target = engine.Find((std::string("Target") + lane).c_str())->transform();
        Vector2 at = Camera::main()->WorldToScreenPoint(target->position());
        EXPECT_NEAR(at.x, pad.center().x, 1.0f);
        EXPECT_GT(at.y, pad.yMax());
    }
}

TEST_F(DemoSceneTest, ALaneKeyLightsItsButtonAndTargetWhileHeld) {
    GameObject* pad = engine.Find("LaneLeft");
    ASSERT_NE(pad, nullptr);
    auto* glow = engine.Find("TargetLeft")->GetComponent<SpriteRenderer>();
    auto* sparks = engine.Find("TargetLeft")
                       ->transform()
                       ->GetChild(0)
                       ->gameObject()
                       ->GetComponent<ParticleEffect>();
    auto* dancer = engine.Find("Dancer")->GetComponent<Animator>();
    // A corner of the pad, clear of its arrow: design (125, 29) is window (125, 691).
    Color idle = Frame().At(125, 691);
    float idleAlpha = glow->color.a;

    Key(SDL_KEYDOWN, SDL_SCANCODE_D);
    Color held = Frame().At(125, 691);
    EXPECT_TRUE(pad->GetComponent<Button>()->isPressed());
    EXPECT_GT(held.r + held.g + held.b, 2 * (idle.r + idle.g + idle.b));
    EXPECT_EQ(glow->color.a, 1.0f);
    EXPECT_TRUE(sparks->isPlaying());
    EXPECT_EQ(engine.Find("Status")->GetComponent<Text>()->text, "Left lane down");
    EXPECT_EQ(dancer->currentStateName(), "left");

    Key(SDL_KEYUP, SDL_SCANCODE_D);
    Color released = Frame().At(125, 691);
    EXPECT_FALSE(pad->GetComponent<Button>()->isPressed());
    EXPECT_EQ(glow->color.a, idleAlpha);
    EXPECT_NEAR(released.r + released.g + released.b, idle.r + idle.g + idle.b, 0.05f);
}

TEST_F(DemoSceneTest, EscapePausesTheFallingArrows) {
    auto position = [&] {
        for (const DrawItem& item : app->drawList().items()) {
            const auto* r = dynamic_cast<const SpriteRenderer*>(item.source_);
            if (r && r->gameObject()->name == "Note")
                return item.dest;
        }
        return Rect{};
    };
    Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_TRUE(engine.Find("Paused") != nullptr);
    Rect before = position();
    Frame();
    Frame();
    EXPECT_EQ(position(), before);
}

TEST_F(DemoSceneTest, TheSongListTakesClicksAfterADragAndScrollsUnderTheWheel) {
    const Rect list = ScreenRectOf("SongList");
    auto* content = engine.Find("SongList")
                        ->transform()
                        ->GetChild(0)
                        ->gameObject()
                        ->GetComponent<RectTransform>();
    const float x = list.center().x;
    const std::string before = Status();

    // Dragged up from a row and held still before letting go, so it does not glide: the list
    // follows and the row is not picked.
    Mouse(SDL_MOUSEBUTTONDOWN, x, list.y + 60);
    Frames(1);
    for (int i = 1; i <= 6; ++i) {
        Mouse(SDL_MOUSEMOTION, x, list.y + 60 + 30.0f * static_cast<float>(i));
        Frames(1);
    }
    Frames(15);
    Mouse(SDL_MOUSEBUTTONUP, x, list.y + 240);
    Frames(2);
    const float dragged = content->anchoredPosition.y;
    EXPECT_GT(dragged, 100);
    EXPECT_EQ(Status(), before);

    // Settled, a click picks the row under the mouse.
    std::string picked = ClickRow(x, list.center().y);
    EXPECT_EQ(content->anchoredPosition.y, dragged);
    EXPECT_EQ(Status(), picked);

    // A wheel notch away from the player glides back up the list; a row still takes a click.
    Wheel(x, list.center().y, 1);
    Frames(150);
    EXPECT_LT(content->anchoredPosition.y, dragged - 40);
    picked = ClickRow(x, list.y + 30);
    EXPECT_EQ(Status(), picked);

    // Back to the top by the wheel: the first row is there and clicks.
    for (int i = 0; i < 5; ++i)
        Wheel(x, list.center().y, 1);
    Frames(90);
    EXPECT_NEAR(content->anchoredPosition.y, 0, 0.5f);
    EXPECT_EQ(ClickRow(x, list.yMax() - 30), "Picked Tutorial");
    EXPECT_EQ(Status(), "Picked Tutorial");
}

// A content pack whose scene file is cut short and that holds no font: the window still says
// what is wrong, in the fallback font, and the Quit button and Escape leave.
class BrokenPackTest : public SdlFixture {
  protected:
    void SetUp() override {
        const char* data = std::getenv("GAME_DATA_DIR");
        pack = std::filesystem::path(data ? data : "/tmp") / "broken-pack";
        std::filesystem::remove_all(pack);
        std::filesystem::create_directories(pack / "scenes");
        std::ofstream(pack / app::kDemoSceneFile) << "{\"objects\": [";
        setenv("GAME_CONTENT_DIR", pack.c_str(), 1);
        fallbackFonts = {GAME_CONTENT_PACK_DIR "/fonts/DejaVuSans.ttf"};
        SdlFixture::SetUp();
    }
    void TearDown() override {
        SdlFixture::TearDown();
        unsetenv("GAME_CONTENT_DIR");
    }
    std::filesystem::path pack;
};

// The narrowest shape the picture fills, 4:3: the problem and the hint stay whole on screen.
class BrokenPackAtFourToThreeTest : public BrokenPackTest {
  protected:
    void SetUp() override {
        windowWidth = 1024;
        windowHeight = 768;
        fillWindow = true;
        BrokenPackTest::SetUp();
    }
};

TEST_F(BrokenPackAtFourToThreeTest, TheProblemAndTheHintStayInsideTheWindow) {
    app::ShowErrorScreen(engine, std::string(300, 'x'), [] {}, app::kDataFolderHint);
    Frame();
    for (const char* name : {"ErrorTitle", "ErrorText", "ErrorHint", "QuitButton"}) {
        SCOPED_TRACE(name);
        const Rect r = engine.Find(name)->GetComponent<RectTransform>()->screenRect();
        EXPECT_GE(r.x, 0.0f);
        EXPECT_LE(r.xMax(), 1024.0f);
    }
}

TEST_F(BrokenPackTest, TheWindowShowsTheProblemAndTheWayOut) {
    app::RegisterDemoScene(engine);
    engine.LoadSceneImmediately("Demo");
    ASSERT_FALSE(app::DemoSceneLoaded(engine));
    const std::string& problem = app::DemoSceneError(engine);
    EXPECT_EQ(problem.rfind((pack / app::kDemoSceneFile).string() + ": ", 0), 0u) << problem;

    int quits = 0;
    app::ShowErrorScreen(engine, problem, [&] { ++quits; });
    const FrameCapture& shot = Frame();
    EXPECT_EQ(engine.Find("ErrorText")->GetComponent<Text>()->text, problem);
    // The title and the problem are drawn: light text on the dark backdrop.
    auto lightPixels = [&](const Rect& r) {
        int n = 0;
        for (int y = static_cast<int>(720 - r.yMax()); y < static_cast<int>(720 - r.y); y += 2)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.xMax()); x += 2)
                n += shot.At(x, y).g > 0.5f;
        return n;
    };
    auto rectOf = [&](const char* name) {
        return engine.Find(name)->GetComponent<RectTransform>()->screenRect();
    };
    EXPECT_GT(lightPixels(rectOf("ErrorTitle")), 100);
    EXPECT_GT(lightPixels(rectOf("ErrorText")), 100);

    Rect quit = rectOf("QuitButton");
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(quit.center().x);
    e.button.y = static_cast<int>(720 - quit.center().y);
    SDL_PushEvent(&e);
    Frame();
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    Frame();
    EXPECT_EQ(quits, 1);
    SDL_Event esc{};
    esc.type = SDL_KEYDOWN;
    esc.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&esc);
    Frame();
    EXPECT_EQ(quits, 2);
}

}  // namespace
