// Buttons under the mouse: the hover look follows the pointer the backend reports, one button at
// a time, gives way to the pressed and disabled looks, and goes when the mouse leaves or the
// button does; fingers never hover.
#include "platform/headless/HeadlessRunner.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui/UiSystem.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Two 200 x 100 buttons on a 1280 x 720 design screen: "Left" spans x 100..300 and holds a label
// that takes pointers, "Right" spans x 900..1100; both at y 300..400.
class ButtonHoverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Screen::SetDesignSize(1280, 720);
        UiSystem::Install(engine);
        engine.AddFrameHook(FramePhase::Draw, [this] { UiSystem::Layout(engine); });
        GameObject* canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>()->StretchToParent();
        left = MakeButton(canvas, "Left", 100);
        right = MakeButton(canvas, "Right", 900);
        GameObject* label = engine.CreateObject("Label", left->transform());
        label->AddComponent<RectTransform>()->StretchToParent();
        label->AddComponent<Text>()->text = "PLAY";
        runner.RunFrames(1);
    }

    Button* MakeButton(GameObject* canvas, const char* name, float x) {
        GameObject* o = engine.CreateObject(name, canvas->transform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0, 0};
        rt->anchoredPosition = {x, 300};
        rt->sizeDelta = {200, 100};
        o->AddComponent<Image>()->color = {0.5f, 0.5f, 0.5f, 1};
        auto* b = o->AddComponent<Button>();
        b->hoverTint = {1.2f, 1.2f, 1.2f, 1};
        b->pressedTint = {0.6f, 0.6f, 0.6f, 1};
        return b;
    }
    static float Tint(const Button* b) { return b->targetGraphic->tint.r; }
    void HoverAt(Vector2 p) {
        engine.input().QueueHover(p);
        runner.RunFrames(1);
    }
    void Pointer(int id, PointerPhase phase, Vector2 at) {
        engine.input().Queue({id, phase, at, {}});
        runner.RunFrames(1);
    }

    Engine engine;
    HeadlessRunner runner{engine};
    Button* left = nullptr;
    Button* right = nullptr;
};

TEST_F(ButtonHoverTest, TheMouseLightsOneButtonAtATimeUntilItLeaves) {
    EXPECT_FLOAT_EQ(Tint(left), 1);
    HoverAt({200, 350});  // over the label: the button around it lights
    EXPECT_TRUE(left->isHovered());
    EXPECT_FLOAT_EQ(Tint(left), 1.2f);
    EXPECT_EQ(engine.input().hovered(), left->gameObject());

    HoverAt({1000, 350});
    EXPECT_FALSE(left->isHovered());
    EXPECT_FLOAT_EQ(Tint(left), 1);
    EXPECT_FLOAT_EQ(Tint(right), 1.2f);

    HoverAt({640, 350});  // between them
    EXPECT_FALSE(right->isHovered());
    EXPECT_FLOAT_EQ(Tint(right), 1);
    EXPECT_EQ(engine.input().hovered(), nullptr);

    HoverAt({200, 350});
    engine.input().QueueHoverLeave();  // out of the window
    runner.RunFrames(1);
    EXPECT_FALSE(left->isHovered());
    EXPECT_FLOAT_EQ(Tint(left), 1);
}

TEST_F(ButtonHoverTest, PressedAndDisabledShowOverTheHover) {
    HoverAt({200, 350});
    Pointer(0, PointerPhase::Down, {200, 350});
    EXPECT_FLOAT_EQ(Tint(left), 0.6f) << "pressed wins while held";
    Pointer(0, PointerPhase::Up, {200, 350});
    EXPECT_FLOAT_EQ(Tint(left), 1.2f) << "lifted, still under the mouse";

    left->interactable = false;
    runner.RunFrames(1);
    EXPECT_FLOAT_EQ(Tint(left), left->disabledTint.r);
    left->interactable = true;
    runner.RunFrames(1);
    EXPECT_FLOAT_EQ(Tint(left), 1.2f);
}

TEST_F(ButtonHoverTest, AHiddenButtonDropsItsHoverAndWhatComesUnderAStillMouseTakesIt) {
    HoverAt({1000, 350});
    right->gameObject()->SetActive(false);
    runner.RunFrames(1);
    EXPECT_EQ(engine.input().hovered(), nullptr);
    EXPECT_FALSE(right->isHovered());
    // Shown again under a mouse that stayed put: what is under it is looked at again.
    right->gameObject()->SetActive(true);
    runner.RunFrames(2);
    EXPECT_TRUE(right->isHovered());
    EXPECT_FLOAT_EQ(Tint(right), 1.2f);

    // A button moved under a still mouse lights, the one moved away goes dark.
    left->gameObject()->GetComponent<RectTransform>()->anchoredPosition = {900, 300};
    right->gameObject()->GetComponent<RectTransform>()->anchoredPosition = {100, 300};
    runner.RunFrames(2);
    EXPECT_TRUE(left->isHovered());
    EXPECT_FALSE(right->isHovered());
    EXPECT_FLOAT_EQ(Tint(right), 1);
}

TEST_F(ButtonHoverTest, FingersPressButNeverHover) {
    Pointer(1, PointerPhase::Down, {200, 350});
    Pointer(1, PointerPhase::Move, {1000, 350});
    EXPECT_FALSE(right->isHovered());
    Pointer(1, PointerPhase::Up, {1000, 350});
    runner.RunFrames(3);
    EXPECT_FALSE(left->isHovered());
    EXPECT_FALSE(right->isHovered());
    EXPECT_FLOAT_EQ(Tint(left), 1);
    EXPECT_EQ(engine.input().hovered(), nullptr);
}

}  // namespace
