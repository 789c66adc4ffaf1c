// Pointer events: delivered in the event phase, each finger to the element it went down on.
#include "platform/headless/HeadlessRunner.h"
#include "platform/input.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Records callbacks in order of arrival with the pointer id appended, so one comparison of seen
// checks which events came, in what order and for which finger: pointer 1 going down adds "down1".
struct Button : Component, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler {
    std::vector<std::string> seen;
    void OnPointerDown(const PointerEventData& e) override {
        seen.push_back("down" + std::to_string(e.pointerId));
    }
    void OnPointerUp(const PointerEventData& e) override {
        seen.push_back("up" + std::to_string(e.pointerId));
    }
    void OnPointerClick(const PointerEventData& e) override {
        seen.push_back("click" + std::to_string(e.pointerId));
    }
};

TEST(InputTest, EachFingerStaysWithTheElementItWentDownOn) {
    Engine engine;
    HeadlessRunner runner(engine);
    auto* left = engine.CreateObject("left")->AddComponent<Button>();
    auto* right = engine.CreateObject("right")->AddComponent<Button>();
    GameObject* label = engine.CreateObject("label", right->transform());
    // Left half of the screen hits "left", the right half the label inside "right".
    engine.input().SetRaycaster([&](Vector2 p) { return p.x < 100 ? left->gameObject() : label; });

    runner.SchedulePointer(1, {1, PointerPhase::Down, {10, 0}, {}});
    runner.SchedulePointer(1, {2, PointerPhase::Down, {150, 0}, {}});  // bubbles up to "right"
    // At x 150 the raycaster answers with the label, yet "left" gets the up because pointer 1 went
    // down on it. It gets no click, since the finger was lifted over another element.
    runner.SchedulePointer(2, {1, PointerPhase::Up, {150, 0}, {}});    // lifted over the other one
    // Still over the label, so press and release resolve to the same element and a click follows
    // the up.
    runner.SchedulePointer(3, {2, PointerPhase::Up, {160, 0}, {}});
    runner.RunFrames(3);
    EXPECT_EQ(left->seen, (std::vector<std::string>{"down1", "up1"}));
    EXPECT_EQ(right->seen, (std::vector<std::string>{"down2", "up2", "click2"}));
}

TEST(InputTest, EventsArriveBeforeThatFramesUpdates) {
    struct Order : Component, IPointerDownHandler {
        std::vector<std::string> seen;
        void OnPointerDown(const PointerEventData&) override { seen.push_back("down"); }
        void Update() override { seen.push_back("update"); }
    };
    Engine engine;
    HeadlessRunner runner(engine);
    auto* o = engine.CreateObject("o")->AddComponent<Order>();
    // The target is handed over directly, so this test needs no raycaster. Frame 1 gives just
    // "update"; frame 2 gives "down" and then "update".
    runner.SchedulePointer(2, {0, PointerPhase::Down, {}, Ref<GameObject>(o->gameObject())});
    runner.RunFrames(2);
    EXPECT_EQ(o->seen, (std::vector<std::string>{"update", "down", "update"}));
}

TEST(InputTest, ElementDestroyedWhileHeldGetsNoUp) {
    Engine engine;
    HeadlessRunner runner(engine);
    auto* b = engine.CreateObject("b")->AddComponent<Button>();
    Ref<GameObject> target(b->gameObject());
    runner.SchedulePointer(1, {0, PointerPhase::Down, {}, target});
    // The destroy falls between the down in frame 1 and the up in frame 3, so by then both the
    // held element and the scheduled event's target are gone.
    runner.ScheduleAction(2, [&] { engine.Destroy(target.get()); });
    runner.SchedulePointer(3, {0, PointerPhase::Up, {}, target});
    runner.RunFrames(3);  // nothing to assert beyond not touching freed memory (ASan)
    EXPECT_FALSE(target);
}

}  // namespace
