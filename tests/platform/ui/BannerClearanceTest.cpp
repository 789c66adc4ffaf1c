// Elements kept out of the banner's strip (640 x 100 design px, centred, on the safe area's
// bottom): lifted just above it where they reach into it, left alone beside or above it, and
// put back where they were authored when the screen widens again.
#include "platform/headless/HeadlessRunner.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui/UiSystem.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class BannerClearanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UiSystem::Install(engine);
        engine.AddFrameHook(FramePhase::Draw, [this] { UiSystem::Layout(engine); });
        GameObject* canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>()->StretchToParent();
        safe = engine.CreateObject("Safe", canvas->transform());
        safe->AddComponent<RectTransform>();
        safe->AddComponent<SafeArea>();
    }
    void TearDown() override {
        Screen::SetSafeAreaInsets({});
        Screen::SetDesignSize(1280, 720);
    }
    // A 300 x 144 element anchored at a bottom corner (or the bottom middle) of the safe area.
    RectTransform* Element(Vector2 anchor, Vector2 position) {
        GameObject* o = engine.CreateObject("Element", safe->transform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->AnchorAt(anchor);
        rt->anchoredPosition = position;
        rt->sizeDelta = {300, 144};
        clearance = o->AddComponent<BannerClearance>();
        return rt;
    }

    Engine engine;
    HeadlessRunner runner{engine};
    GameObject* safe = nullptr;
    BannerClearance* clearance = nullptr;
};

TEST_F(BannerClearanceTest, LiftsWhatReachesIntoTheStripAndLeavesWhatIsBesideOrAboveIt) {
    const struct {
        const char* what;
        int width;
        Screen::Insets insets;
        Vector2 anchor, position;
        float y;  // where the element's bottom ends up, design px
    } cases[] = {
        {"pads beside the strip of a wide screen", 1280, {}, {0, 0}, {16, 16}, 16},
        {"the other thumb's pads", 1280, {}, {1, 0}, {-16, 16}, 16},
        {"pads under the strip of a squarer screen", 960, {}, {0, 0}, {16, 16}, 108},
        {"the other thumb's there", 960, {}, {1, 0}, {-16, 16}, 108},
        {"a panel in the middle", 1280, {}, {0.5f, 0}, {0, 40}, 108},
        {"a panel above the strip already", 1280, {}, {0.5f, 0}, {0, 200}, 200},
        {"a phone's home bar raises the strip", 1600, {48, 24, 0, 20}, {0.5f, 0}, {0, 0}, 128},
        {"its cut-out moves the pads, still beside", 1600, {48, 24, 0, 20}, {0, 0}, {16, 16}, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screen::SetDesignSize(c.width, 720);
        Screen::SetSafeAreaInsets(c.insets);
        RectTransform* rt = Element(c.anchor, c.position);
        runner.RunFrames(2);
        EXPECT_NEAR(rt->screenRect().y, c.y, 0.01f);
        EXPECT_EQ(clearance->lifted(), c.y != c.position.y + c.insets.bottom);
        Destroy(rt->gameObject());
        runner.RunFrames(1);
    }
}

TEST_F(BannerClearanceTest, WhatWasLiftedOnASquareScreenGoesBackWhenTheScreenWidens) {
    Screen::SetDesignSize(960, 720);
    RectTransform* rt = Element({0, 0}, {16, 16});
    runner.RunFrames(2);
    EXPECT_NEAR(rt->screenRect().y, 108, 0.01f);
    Screen::SetDesignSize(1280, 720);
    runner.RunFrames(2);
    EXPECT_NEAR(rt->screenRect().y, 16, 0.01f);
    EXPECT_FALSE(clearance->lifted());
    EXPECT_EQ(rt->anchoredPosition.y, 16) << "the authored place, not a lift on a lift";
}

}  // namespace
