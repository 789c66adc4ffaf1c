// The scrolling list under pointers, as a player uses it: drag it, let it settle, click a row;
// drags that start on a row or on the list itself; the mouse wheel with the drag's inertia.
#include "platform/headless/HeadlessRunner.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// A 300 x 200 list in the middle of a 1280 x 720 design screen, holding eight 50 px rows that
// count their clicks: the list spans y 260 to 460, its content 400 px.
class ScrollRectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Screen::SetDesignSize(1280, 720);
        UiSystem::Install(engine);
        // Layout normally runs in the draw phase; there is no drawing here.
        engine.AddFrameHook(FramePhase::Draw, [this] { UiSystem::Layout(engine); });
        GameObject* canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>()->StretchToParent();
        GameObject* view = engine.CreateObject("List", canvas->transform());
        auto* vrt = view->AddComponent<RectTransform>();
        vrt->sizeDelta = {300, 200};
        view->AddComponent<Image>();
        list = view->AddComponent<ScrollRect>();
        GameObject* content = engine.CreateObject("Content", view->transform());
        auto* crt = content->AddComponent<RectTransform>();
        crt->anchorMin = {0, 1};
        crt->anchorMax = {1, 1};
        crt->pivot = {0.5f, 1};
        crt->sizeDelta = {0, 0};
        auto* layout = content->AddComponent<VerticalLayout>();
        layout->controlChildCrossSize = true;
        layout->fitToContents = true;
        list->content = Ref<RectTransform>(crt);
        clicks.assign(8, 0);
        for (int i = 0; i < 8; ++i) {
            GameObject* row = engine.CreateObject("Row" + std::to_string(i), content->transform());
            row->AddComponent<RectTransform>()->sizeDelta = {0, 50};
            row->AddComponent<Image>();
            row->AddComponent<Button>()->onClick.AddListener([this, i] { ++clicks[i]; });
        }
        runner.RunFrames(1);
    }

    float ContentY() { return list->content->anchoredPosition.y; }
    int TotalClicks() {
        int n = 0;
        for (int c : clicks)
            n += c;
        return n;
    }
    // The row under a point, or -1.
    int RowAt(Vector2 p) {
        GameObject* o = UiSystem::Raycast(engine, p);
        if (!o || o->name.rfind("Row", 0) != 0)
            return -1;
        return std::stoi(o->name.substr(3));
    }
    // A finger or the mouse down at `from`, moved in `steps` frames to `to`, lifted there.
    void Drag(int pointer, Vector2 from, Vector2 to, int steps = 5) {
        int64_t f = runner.nextFrame();
        runner.SchedulePointer(f, {pointer, PointerPhase::Down, from, {}});
        for (int s = 1; s <= steps; ++s) {
            Vector2 at = from + (to - from) * (static_cast<float>(s) / static_cast<float>(steps));
            runner.SchedulePointer(f + s, {pointer, PointerPhase::Move, at, {}});
        }
        runner.SchedulePointer(f + steps + 1, {pointer, PointerPhase::Up, to, {}});
        runner.RunFrames(steps + 2);
    }
    void Click(int pointer, Vector2 at) {
        int64_t f = runner.nextFrame();
        runner.SchedulePointer(f, {pointer, PointerPhase::Down, at, {}});
        runner.SchedulePointer(f + 1, {pointer, PointerPhase::Up, at, {}});
        runner.RunFrames(2);
    }
    void Settle() {
        for (int i = 0; i < 600 && (list->velocity().magnitude() > 0 || Moving()); ++i)
            runner.RunFrames(1);
    }
    bool Moving() {
        float before = ContentY();
        runner.RunFrames(1);
        return ContentY() != before;
    }

    Engine engine;
    HeadlessRunner runner{engine};
    ScrollRect* list = nullptr;
    std::vector<int> clicks;
};

TEST_F(ScrollRectTest, AfterADragSettlesARowTakesClicksAgain) {
    // The mouse and a finger, each dragging from a row and from the list's own padding-free
    // background (reached through a row too: the rows fill it).
    for (int pointer : {0, 1}) {
        SCOPED_TRACE(pointer);
        float start = ContentY();
        Drag(pointer, {640, 300}, {640, 400});
        EXPECT_GT(ContentY(), start + 50) << "the list followed the drag";
        EXPECT_EQ(TotalClicks(), 0) << "a drag is no click";
        Settle();

        int row = RowAt({640, 400});
        ASSERT_GE(row, 0);
        Click(pointer, {640, 400});
        EXPECT_EQ(clicks[static_cast<size_t>(row)], 1) << "row " << row;
        EXPECT_EQ(TotalClicks(), 1);

        // And again after scrolling back to the top.
        Drag(pointer, {640, 400}, {640, 250});
        Settle();
        EXPECT_NEAR(ContentY(), 0, 0.5f);
        Click(pointer, {640, 440});
        EXPECT_EQ(clicks[0], 1);
        EXPECT_EQ(TotalClicks(), 2);
        clicks.assign(8, 0);
    }
}

TEST_F(ScrollRectTest, ALiftAndAPressInOneFrameStartANewPress) {
    // The mouse lifts at the end of a drag and goes down again before the next frame: the new
    // press is a click of its own, not more of the drag.
    int64_t f = runner.nextFrame();
    runner.SchedulePointer(f, {0, PointerPhase::Down, {640, 300}, {}});
    for (int s = 1; s <= 5; ++s)
        runner.SchedulePointer(f + s, {0, PointerPhase::Move, {640, 300.f + 20 * s}, {}});
    runner.SchedulePointer(f + 6, {0, PointerPhase::Up, {640, 400}, {}});
    runner.SchedulePointer(f + 6, {0, PointerPhase::Down, {640, 400}, {}});
    runner.SchedulePointer(f + 7, {0, PointerPhase::Up, {640, 400}, {}});
    runner.RunFrames(8);
    EXPECT_GT(ContentY(), 50);
    EXPECT_EQ(TotalClicks(), 1);
    int row = RowAt({640, 400});
    ASSERT_GE(row, 0);
    EXPECT_EQ(clicks[static_cast<size_t>(row)], 1);
}

TEST_F(ScrollRectTest, TheWheelFlicksTheListAndStopsAtItsEnds) {
    auto wheel = [&](Vector2 at, float notches) {
        runner.ScheduleAction(runner.nextFrame(), [&, at, notches] {
            engine.input().QueueScroll(at, {0, notches});
        });
        runner.RunFrames(1);
    };
    // One notch toward the player glides the content up by one step, not in one jump.
    wheel({640, 360}, -1);
    EXPECT_GT(ContentY(), 0);
    EXPECT_LT(ContentY(), list->wheelStep / 2);
    Settle();
    EXPECT_NEAR(ContentY(), list->wheelStep, 2);

    // Many notches stop at the bottom of the content (400 px in a 200 px list), past the top
    // the list springs back; over nothing the wheel moves nothing.
    for (int i = 0; i < 6; ++i)
        wheel({640, 360}, -1);
    Settle();
    EXPECT_NEAR(ContentY(), 200, 0.5f);
    wheel({640, 360}, 10);
    Settle();
    EXPECT_NEAR(ContentY(), 0, 0.5f);
    wheel({100, 100}, -1);
    Settle();
    EXPECT_NEAR(ContentY(), 0, 0.5f);

    // Without inertia a notch is one step at once.
    list->inertia = false;
    wheel({640, 360}, -1);
    EXPECT_NEAR(ContentY(), list->wheelStep, 0.5f);
    // And a row still takes its click afterwards.
    Settle();
    int row = RowAt({640, 400});
    Click(0, {640, 400});
    ASSERT_GE(row, 0);
    EXPECT_EQ(clicks[static_cast<size_t>(row)], 1);
}

}  // namespace
