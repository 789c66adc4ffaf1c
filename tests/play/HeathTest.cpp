// The health bar's layout and limits, and the beat pulses of the bar's icons and of BeatZoom.
#include "play/BeatZoom.h"
#include "play/Heath.h"

#include "platform/headless/HeadlessRunner.h"

#include <gtest/gtest.h>

using namespace play;
using engine::Vector3;

namespace {

// Builds the bar by hand, without a scene file: a root with the opponent's part and an icon group
// below it, wired into the references Heath expects.
class HeathTest : public ::testing::Test {
  protected:
    HeathTest() {
        engine::GameObject* root = engine.CreateObject("bar");
        bar = root->AddComponent<Heath>();
        engine::GameObject* part = engine.CreateObject("heath", root->transform());
        bar->heath.Reset(part->AddComponent<engine::SpriteRenderer>());
        engine::GameObject* icons = engine.CreateObject("icons", root->transform());
        bar->icons.Reset(icons->transform());
        bar->bf_spriteRenderer.Reset(
            engine.CreateObject("bf", icons->transform())->AddComponent<engine::SpriteRenderer>());
        bar->dad_spriteRenderer.Reset(
            engine.CreateObject("dad", icons->transform())->AddComponent<engine::SpriteRenderer>());
        // A range of 10 centred on zero, so each unit of health is a tenth of the bar's width.
        bar->min = -5;
        bar->max = 5;
    }
    engine::Engine engine;
    // Keeps a reference to `engine`, so it must be declared after it; members are destroyed in
    // reverse order and the runner goes first.
    engine::HeadlessRunner runner{engine, 1.0 / 60.0};
    Heath* bar = nullptr;
};

// The value passed in, followed by what the bar must then show: the stored value, the part's width
// and centre, the icons' x and whether the bar is empty.
struct Layout {
    float set;
    float stored;
    float width;
    float localX;
    float iconsX;
    bool empty;
};

// The width is (max - value) ÷ (max - min). For 2.5 that is 2.5 ÷ 10 = 0.25. The part's left edge
// stays at -0.5, so its centre is -0.5 + 0.125 = -0.375 and its right end, where the icons sit, is
// -0.25.
TEST_F(HeathTest, TheOpponentsPartShrinksTowardsTheLeftAndTheIconsSitOnItsEnd) {
    const Layout cases[] = {
        {0, 0, 0.5f, -0.25f, 0.0f, false},
        {-8, -5, 1.0f, 0.0f, 0.5f, true},
        {6, 5, 0.0f, -0.5f, -0.5f, false},
        {2.5f, 2.5f, 0.25f, -0.375f, -0.25f, false},
    };
    for (const Layout& c : cases) {
        bar->SetHealth(c.set);
        // Values outside the range are clamped before they are stored: -8 becomes -5 and 6 becomes
        // 5.
        EXPECT_FLOAT_EQ(bar->Value(), c.stored) << c.set;
        EXPECT_FLOAT_EQ(bar->heath->size.x, c.width) << c.set;
        EXPECT_FLOAT_EQ(bar->heath->transform()->localPosition().x, c.localX) << c.set;
        EXPECT_FLOAT_EQ(bar->icons->position().x, c.iconsX) << c.set;
        // Only the lower limit counts as empty; a full bar, where the part has width 0, does not.
        EXPECT_EQ(bar->IsEmpty(), c.empty) << c.set;
    }
}

TEST_F(HeathTest, OffBeatTicksSnapTheIconsBackAndTheyGrowTowards1Point3) {
    bar->bf_spriteRenderer->transform()->SetLocalScale({1.2f, 1.2f, 1.2f});
    bar->Beat(false);
    // Sixty frames are one second, enough for the growth to come within 0.001 of its limit.
    runner.RunFrames(60);
    EXPECT_NEAR(bar->bf_spriteRenderer->transform()->localScale().x, 1.3f, 1e-3);
    EXPECT_NEAR(bar->dad_spriteRenderer->transform()->localScale().y, 1.3f, 1e-3);
    bar->Beat(true);  // snaps to 1 and grows again
    // No frame runs after the beat, so the snap has to happen inside Beat itself and not in the
    // next update.
    EXPECT_LT(bar->bf_spriteRenderer->transform()->localScale().x, 1.1f);
}

TEST(BeatZoom, PulsesFromItsBaseScaleAndIgnoresTicksWhileInactive) {
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 1.0 / 60.0);
    engine::GameObject* o = engine.CreateObject("pulse");
    o->transform()->SetLocalScale({2, 2, 1});
    BeatZoom* zoom = o->AddComponent<BeatZoom>();
    // The scale was set before the component was added, and a frame passes before the first beat,
    // so the base it works from is 2, 2, 1.
    runner.RunFrame();
    zoom->Beat(false);
    runner.RunFrames(90);
    Vector3 s = o->transform()->localScale();
    // An off-beat tick grows to 1.1 times the base on every axis: 2 becomes 2.2 and 1 becomes 1.1.
    // The beat below returns it to the base itself.
    EXPECT_NEAR(s.x, 2.2f, 1e-3);
    EXPECT_NEAR(s.y, 2.2f, 1e-3);
    EXPECT_NEAR(s.z, 1.1f, 1e-3);
    zoom->Beat(true);
    runner.RunFrames(90);
    EXPECT_NEAR(o->transform()->localScale().x, 2.0f, 1e-3);
    o->SetActive(false);
    // Sent while the object is inactive, this tick must be dropped, not kept for later. The object
    // is switched on again before the frames run, since a remembered pulse would only show then.
    zoom->Beat(false);
    o->SetActive(true);
    runner.RunFrames(30);
    EXPECT_NEAR(o->transform()->localScale().x, 2.0f, 1e-3);
}

}  // namespace
