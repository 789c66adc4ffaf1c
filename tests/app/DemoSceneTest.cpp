// The demo play screen built from its scene file offscreen: it loads cleanly, arrows fall onto
// lane targets that sit above their buttons and clear of the labels and the song list, and a lane
// key lights its button and target.
#include "app/DemoScene.h"
#include "platform/animation/Animator.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/render.h"
#include "platform/sdl/SdlFixture.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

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

}  // namespace
