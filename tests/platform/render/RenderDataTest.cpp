// Drawing data without a window: letterbox mapping of touches into design space, and particle
// bursts living out their lifetime.
#include "platform/headless/HeadlessRunner.h"
#include "platform/render.h"
#include "platform/render/Letterbox.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(LetterboxTest, WindowPositionsMapIntoDesignSpace) {
    struct Case {
        int w, h;
        Vector2 window, design;
        bool onPicture;
    };
    // Design 1280 × 720 (origin lower left) in windows of other shapes (origin upper left).
    const Case cases[] = {
        {1280, 720, {0, 0}, {0, 720}, true},
        {1280, 720, {640, 360}, {640, 360}, true},
        {2560, 1440, {2560 - 2, 1440 - 2}, {1279, 1}, true},
        // Taller window: bars above and below (picture 1000 × 562.5 from y = 68.75).
        {1000, 700, {0, 68.75f}, {0, 720}, true},
        {1000, 700, {500, 30}, {640, 769.6f}, false},
        // Wider window: bars left and right (picture 1280 × 720 from x = 320).
        {1920, 720, {320, 720 - 1}, {0, 1}, true},
        {1920, 720, {100, 360}, {-220, 360}, false},
    };
    for (const Case& c : cases) {
        Letterbox box{1280, 720, c.w, c.h};
        Vector2 d = box.WindowToDesign(c.window);
        EXPECT_NEAR(d.x, c.design.x, 0.1f) << c.w << "x" << c.h;
        EXPECT_NEAR(d.y, c.design.y, 0.1f) << c.w << "x" << c.h;
        EXPECT_EQ(box.OnPicture(c.window), c.onPicture) << c.w << "x" << c.h;
        Vector2 back = box.DesignToWindow(d);
        EXPECT_NEAR(back.x, c.window.x, 0.1f);
        EXPECT_NEAR(back.y, c.window.y, 0.1f);
    }
}

TEST(ParticleEffectTest, BurstFadesShrinksAndIsGoneAfterItsLifetime) {
    Engine engine;
    HeadlessRunner runner(engine, 0.1);
    ParticleEffect* fx = nullptr;
    GameObject* o = nullptr;
    {
        // As a scene file builds it: settings are in place before the effect wakes.
        Engine::ConstructionScope scope(engine);
        o = engine.CreateObject("fx");
        fx = o->AddComponent<ParticleEffect>();
        fx->playOnEnable = false;
    }
    o->transform()->SetPosition({2, 3, 0});
    fx->burstCount = 10;
    fx->lifetime = 0.5f;
    fx->minSpeed = fx->maxSpeed = 1;
    fx->spread = 0;
    fx->direction = 0;  // all to the right at one unit a second
    fx->seed = 42;
    runner.RunFrames(1);
    EXPECT_FALSE(fx->isPlaying());
    fx->Play();
    EXPECT_EQ(fx->particleCount(), 10);
    runner.RunFrames(2);  // 0.2 s old
    const auto& p = fx->particles().front();
    EXPECT_NEAR(p.position.x, 2.2f, 1e-4f);
    EXPECT_NEAR(p.position.y, 3.0f, 1e-4f);
    EXPECT_NEAR(fx->ColorOf(p).a, 0.6f, 1e-4f);
    EXPECT_NEAR(fx->SizeOf(p), Mathf::Lerp(fx->startSize, fx->endSize, 0.4f), 1e-4f);
    // Moving the effect does not drag sparks already flying.
    o->transform()->SetPosition({0, 0, 0});
    runner.RunFrames(2);
    EXPECT_NEAR(fx->particles().front().position.x, 2.4f, 1e-4f);
    runner.RunFrames(1);  // 0.5 s: every particle has lived its lifetime
    EXPECT_FALSE(fx->isPlaying());
}

TEST(ParticleEffectTest, PooledEffectBurstsEachTimeItIsActivated) {
    Engine engine;
    HeadlessRunner runner(engine, 0.1);
    ParticleEffect* fx = nullptr;
    GameObject* o = nullptr;
    {
        Engine::ConstructionScope scope(engine);
        o = engine.CreateObject("fx");
        fx = o->AddComponent<ParticleEffect>();
        fx->burstCount = 5;
        fx->lifetime = 10;
    }
    EXPECT_EQ(fx->particleCount(), 5);  // played on enable
    runner.RunFrames(1);
    o->SetActive(false);  // handed back to the pool mid-burst
    EXPECT_EQ(fx->particleCount(), 0);
    o->SetActive(true);
    EXPECT_EQ(fx->particleCount(), 5);
}

}  // namespace

namespace {

// A camera kept 16:9 wide on a 4:3 screen shows more height; extraHeightBelow says how much of
// it goes below the authored view: shared evenly, all of it (the view's top edge at the screen's
// top), or three quarters. A point maps both ways.
TEST(CameraTest, TheExtraHeightOfASquarerScreenGoesWhereTheCameraSays) {
    engine::Screen::SetDesignSize(960, 720);
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 0.1);
    auto* cam = engine.CreateObject("camera")->AddComponent<engine::Camera>();
    cam->orthographicSize = 5;
    cam->minAspect = 16.0f / 9;
    cam->transform()->SetPosition({0, 1, 0});
    const struct {
        float below;
        float worldY;   // a point on the camera's axis
        float screenY;  // where it is drawn, design pixels from the bottom
    } cases[] = {
        // The 16:9 width of 17.78 units over 960 pixels: 54 pixels a unit, 13.33 units tall.
        {0.5f, 1, 360},        // the centre stays the centre
        {0.5f, 6, 630},        // the authored top edge sits below the screen's
        {1, 6, 720},           // ... or at it
        {1, 1, 450},           // everything else rises with it
        {1, -7.3333f, 0},      // and the screen's foot shows what was below the view
        {0.75f, 1, 405},       // half way
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.below << " " << c.worldY);
        cam->extraHeightBelow = c.below;
        EXPECT_NEAR(cam->pixelsPerUnit(), 54, 1e-3f);
        const engine::Vector2 at = cam->WorldToScreenPoint({0, c.worldY, 0});
        EXPECT_NEAR(at.y, c.screenY, 0.05f);
        EXPECT_NEAR(at.x, 480, 1e-3f);
        EXPECT_NEAR(cam->ScreenToWorldPoint(at).y, c.worldY, 1e-4f);
    }
    // Wide enough, there is no extra height to place.
    engine::Screen::SetDesignSize(1280, 720);
    cam->extraHeightBelow = 1;
    EXPECT_NEAR(cam->WorldToScreenPoint({0, 1, 0}).y, 360, 1e-3f);
}

}  // namespace
