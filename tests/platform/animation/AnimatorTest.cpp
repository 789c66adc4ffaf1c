// The animator: states played by name at once, triggers through content transitions, exits at
// the end of a state, layers, and events at frames calling methods bound in code or by name.
#include "platform/animation.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Log.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Four frames at 10 frames a second: a state lasts 0.4 s, one frame per 0.1 s step.
constexpr const char* kController = R"({
  "triggers": ["show", "hide"],
  "layers": [
    {"name": "Base", "defaultState": "idle",
     "states": [
       {"name": "idle", "fps": 10, "frames": ["i0", "i1", "i2", "i3"]},
       {"name": "left", "fps": 10, "loop": false, "frames": ["l0", "l1", "l2", "l3"],
        "events": [{"frame": 2, "function": "OrderLayer", "int": 2, "float": 5.9},
                   {"frame": 3, "function": "Hide", "int": 1}]},
       {"name": "shown", "fps": 10, "frames": ["s0"]}
     ],
     "transitions": [
       {"from": "idle", "to": "shown", "trigger": "show"},
       {"from": "*", "to": "idle", "trigger": "hide"},
       {"from": "left", "to": "idle", "exitTime": 1.0}
     ]},
    {"name": "Face", "target": "face", "defaultState": "blink",
     "states": [{"name": "blink", "fps": 10, "frames": ["f0", "f1"]},
                {"name": "left", "fps": 10, "frames": ["fl"]}]}
  ]})";

// The sprite has no texture and carries the frame's name, so a test can tell which frame is shown
// by reading that name.
std::shared_ptr<Sprite> Named(const std::string& name) {
    return std::make_shared<Sprite>(nullptr, Rect{}, Vector2{0.5f, 0.5f}, 100, name);
}

// Records calls instead of acting on them, with one method for each handler form that BindEvent
// takes here: the whole event, or just its int.
struct Receiver : Component {
    std::vector<std::pair<int, int>> orders;  // (entry, order)
    std::vector<int> hidden;
    void OrderLayer(const AnimationEvent& e) {
        // The cast cuts off the fraction, so the 5.9 in the controller is recorded as order 5.
        orders.emplace_back(e.intParameter, static_cast<int>(e.floatParameter));
    }
    void Hide(int i) { hidden.push_back(i); }
};

class AnimatorTest : public ::testing::Test {
  protected:
    // The child is named "face" because the second layer names it as its target, and it is created
    // before the controller is set. Setting the controller already shows the first frames, so a
    // test can check sprites before any frame has run.
    void SetUp() override {
        controller = AnimatorController::Parse(kController, Named, "test");
        ASSERT_TRUE(controller);
        GameObject* o = engine.CreateObject("character");
        body = o->AddComponent<SpriteRenderer>();
        face = engine.CreateObject("face", o->transform())->AddComponent<SpriteRenderer>();
        receiver = o->AddComponent<Receiver>();
        animator = o->AddComponent<Animator>();
        animator->SetController(controller);
        // Handlers are bound by the name that the controller's events carry under "function"; the
        // two strings have to match.
        animator->BindEvent("OrderLayer", receiver, &Receiver::OrderLayer);
        animator->BindEvent("Hide", receiver, &Receiver::Hide);
    }
    // A renderer without a sprite reads as an empty string, so a failed check prints a name
    // instead of crashing.
    std::string Shown(SpriteRenderer* r) const { return r->sprite ? r->sprite->name() : ""; }

    Engine engine;
    HeadlessRunner runner{engine, 0.1};
    std::shared_ptr<AnimatorController> controller;
    SpriteRenderer* body = nullptr;
    SpriteRenderer* face = nullptr;
    Receiver* receiver = nullptr;
    Animator* animator = nullptr;
};

// Both layers have a state called "left". Without a layer number, Play takes the first layer that
// has the name and stops there; with a number it addresses that layer directly.
TEST_F(AnimatorTest, PlayByNameSwitchesAtOnceOnTheFirstLayerWithTheState) {
    EXPECT_EQ(Shown(body), "i0");
    EXPECT_EQ(Shown(face), "f0");
    // Two steps of 0.1 s at 10 frames a second move idle from i0 to i2.
    runner.RunFrames(2);
    EXPECT_EQ(Shown(body), "i2");
    animator->Play("left");
    EXPECT_TRUE(animator->IsInState("left", 0));
    EXPECT_EQ(Shown(body), "l0");                  // at once, not at the next frame
    EXPECT_TRUE(animator->IsInState("blink", 1));  // layer 0 had it, so layer 1 is left alone
    animator->Play("left", 1);
    EXPECT_EQ(Shown(face), "fl");
    LogCapture log;
    // An unknown name leaves the current state running and reports the name in a warning.
    animator->Play("nowhere");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "nowhere"));
    EXPECT_TRUE(animator->IsInState("left", 0));
}

// A trigger stays set until a transition uses it or ResetTrigger clears it. Here "show" is set
// during "left", survives the exit to idle and fires there one frame later, so entering idle and
// leaving it take separate frames.
TEST_F(AnimatorTest, TriggersWaitForATransitionThatUsesThem) {
    animator->Play("left");
    animator->SetTrigger("show");  // "left" has no "show" transition: the trigger is held
    runner.RunFrames(1);
    EXPECT_TRUE(animator->IsInState("left"));
    // "left" ends after four frames and exits to idle; there the held trigger fires next frame.
    runner.RunFrames(4);
    EXPECT_TRUE(animator->IsInState("idle"));
    runner.RunFrames(1);
    EXPECT_TRUE(animator->IsInState("shown"));
    // The transition from "*" applies in "shown" although that state lists no transition of its
    // own.
    animator->SetTrigger("hide");  // from any state
    runner.RunFrames(1);
    EXPECT_TRUE(animator->IsInState("idle"));
    animator->SetTrigger("show");
    // Cleared before a frame has run, so the transition never sees it and idle stays for both
    // frames below.
    animator->ResetTrigger("show");
    runner.RunFrames(2);
    EXPECT_TRUE(animator->IsInState("idle"));
}

// Events fire as their frame is reached, not when the state starts: the one at frame 2 arrives
// with the third step after Play, the one at frame 3 with the fourth.
TEST_F(AnimatorTest, EventsAtFramesCallBoundMethodsWithIntAndFloat) {
    animator->Play("left");
    runner.RunFrames(2);  // frames 0 and 1 shown
    EXPECT_TRUE(receiver->orders.empty());
    runner.RunFrames(1);  // frame 2
    EXPECT_EQ(receiver->orders, (std::vector<std::pair<int, int>>{{2, 5}}));
    EXPECT_TRUE(receiver->hidden.empty());
    runner.RunFrames(1);
    EXPECT_EQ(receiver->hidden, (std::vector<int>{1}));
    // Playing the state again from its start fires its events again.
    animator->Play("left", 0, 0);
    runner.RunFrames(3);
    // One call from the first run and one from the replay.
    EXPECT_EQ(receiver->orders.size(), 2u);
}

// The animator outlives the component its handlers were bound to, so it has to notice that the
// receiver is gone before calling it.
TEST_F(AnimatorTest, DestroyedReceiversAreSkippedAndUnboundEventsWarnOnce) {
    engine.Destroy(receiver);
    // Gives the destruction a frame to complete before the events are played.
    runner.RunFrames(1);
    LogCapture log;
    animator->Play("left");
    // Four steps pass both events, at frames 2 and 3, so after the second run OrderLayer has come
    // up twice while the log may name it once.
    runner.RunFrames(4);
    animator->Play("left");
    runner.RunFrames(4);
    EXPECT_EQ(log.Count("OrderLayer"), 1u);
}

// What a scene file binds events to: bindable methods of a registered component on the object.
struct ContentReceiver : Component {
    std::vector<int> orders;
    std::vector<int> hidden;
    void OrderLayer(int order) { orders.push_back(order); }
    void Hide(int i) { hidden.push_back(i); }
    // Lists the methods under the names that content uses. Renaming a string here breaks events in
    // controllers that refer to it, even though the code still compiles.
    template <class V>
    void fields(V& v) {
        v.Method("OrderLayer", &ContentReceiver::OrderLayer);
        v.Method("Hide", &ContentReceiver::Hide);
    }
};

TEST_F(AnimatorTest, EventsBoundByNoCodeCallTheObjectsMethodsOfThatName) {
    // Without registration the component's methods could not be found by name.
    ComponentRegistry::Register<ContentReceiver>("ContentReceiver");
    GameObject* o = engine.CreateObject("dancer");
    o->AddComponent<SpriteRenderer>();
    auto* content = o->AddComponent<ContentReceiver>();
    // BindEvent is deliberately not called on this animator, so its events have to find their
    // methods through the object's components.
    auto* dancer = o->AddComponent<Animator>();
    // Two animators now share one controller; each keeps its own current state, and the fixture's
    // character stays in idle while the dancer plays "left".
    dancer->SetController(controller);
    LogCapture log;
    dancer->Play("left");
    runner.RunFrames(4);
    // The method takes a single int, so it gets the event's 2 and the 5.9 goes unused.
    EXPECT_EQ(content->orders, (std::vector<int>{2}));
    EXPECT_EQ(content->hidden, (std::vector<int>{1}));
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "nothing is bound"));
    // Where code bound a handler, only the handler runs.
    EXPECT_EQ(receiver->orders.size(), 0u);
}

// Parse returns nothing for a broken controller and logs why; it does not hand back the usable
// part.
TEST(AnimatorControllerTest, BrokenContentIsRefusedWithAReason) {
    struct Case {
        const char* json;
        const char* why;
    };
    // Each text breaks one rule, and the second field is a piece of the expected message. In the
    // last case the state has one frame, so 0 is the only valid event frame and 3 is refused.
    const Case cases[] = {
        {"[]", "not a JSON object"},
        {R"({"layers": []})", "non-empty"},
        {R"({"layers": [{"states": [{"name": "a", "frames": []}]}]})", "no frames"},
        {R"({"layers": [{"states": [{"name": "a", "frames": ["x"]}], "defaultState": "b"}]})",
         "default state b"},
        {R"({"layers": [{"states": [{"name": "a", "frames": ["x"]}],
             "transitions": [{"from": "a", "to": "c", "exitTime": 1}]}]})",
         "missing state"},
        {R"({"layers": [{"states": [{"name": "a", "frames": ["x"]}],
             "transitions": [{"to": "a", "trigger": "go"}]}]})",
         "undeclared trigger"},
        {R"({"layers": [{"states": [{"name": "a", "frames": ["x"],
             "events": [{"frame": 3, "function": "F"}]}]}]})",
         "frame the state does not have"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a reason logged by an earlier one cannot match.
        LogCapture log;
        EXPECT_FALSE(AnimatorController::Parse(c.json, Named)) << c.json;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.why)) << c.json;
    }
}

}  // namespace
