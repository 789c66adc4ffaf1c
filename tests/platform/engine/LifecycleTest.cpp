// Object and component lifecycles: wake and start order, the frame's phase order, deferred
// destruction, scene loads, and the two registered-instance rules.
#include "platform/engine/Trace.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

using namespace engine;
using enginetest::Host;
using enginetest::Recorder;
using enginetest::Trace;

namespace {

using Lines = std::vector<std::string>;

// Recorders write each callback to Trace() as "name.Callback", and the tests compare the whole
// list, so an extra, missing or misplaced call fails. The trace is shared between tests and is
// cleared before each one.
class LifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override { Trace().clear(); }
    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(LifecycleTest, SceneWakesEveryObjectBeforeAnyStartHonouringExecutionOrder) {
    // While a scene builder runs, added components do not wake yet. That lets "b" go before "a"
    // although it was created later, and lets "off" be deactivated before its Awake could run.
    engine.RegisterScene("Menu", [](Engine& e) {
        e.CreateObject("a")->AddComponent<Recorder>("a");
        e.CreateObject("b")->AddComponent<Recorder>("b", -10);  // runs first despite file order
        GameObject* off = e.CreateObject("off");
        off->AddComponent<Recorder>("off");
        off->SetActive(false);
        e.CreateObject("c")->AddComponent<Recorder>("c");
    });
    ASSERT_TRUE(engine.LoadSceneImmediately("Menu"));
    // Awake and OnEnable come as a pair for each component, not as two passes over all of them.
    // The order is by execution order first (-10 before the default) and then by creation.
    EXPECT_EQ(Trace(),
              (Lines{"b.Awake", "b.OnEnable", "a.Awake", "a.OnEnable", "c.Awake", "c.OnEnable"}));
    Trace().clear();
    runner.RunFrame();
    EXPECT_EQ(Trace(), (Lines{"b.Start", "a.Start", "c.Start", "b.Update", "a.Update", "c.Update",
                              "b.LateUpdate", "a.LateUpdate", "c.LateUpdate"}));
    // The inactive object wakes when it is first activated.
    Trace().clear();
    engine.Find("a")->SetActive(false);
    EXPECT_EQ(Trace(), (Lines{"a.OnDisable"}));
    for (auto& o : engine.objects()) {
        if (o->name == "off")
            o->SetActive(true);
    }
    EXPECT_EQ(Trace(), (Lines{"a.OnDisable", "off.Awake", "off.OnEnable"}));
}

TEST_F(LifecycleTest, FramePhasesRunInOrder) {
    engine.CreateObject("r")->AddComponent<Recorder>("r");
    auto* host = engine.CreateObject("h")->AddComponent<Host>();
    // Runs first so that r's Start is over and does not appear in the order checked below.
    runner.RunFrame();
    Trace().clear();
    for (auto [phase, name] : {std::pair{FramePhase::FrameStart, "frameStart"},
                               {FramePhase::Events, "events"},
                               {FramePhase::Draw, "draw"},
                               {FramePhase::FrameEnd, "frameEnd"}}) {
        // The name is copied into the hook, which runs long after this loop has moved on.
        engine.AddFrameHook(phase, [n = std::string(name)] { Trace().push_back(n); });
    }
    // The lambda captures nothing because it is a temporary, gone at the end of this statement
    // while the coroutine lives on; captures would dangle. Whatever a routine needs is passed as a
    // parameter, as ComponentAddedMidFrameStartsNextFrame does with its host.
    host->StartRoutine([]() -> Routine {
        co_await NextFrame();
        Trace().push_back("routine");
        co_await EndOfFrame();
        Trace().push_back("endOfFrame");
    }());
    runner.RunFrame();
    EXPECT_EQ(Trace(), (Lines{"frameStart", "events", "r.Update", "routine", "r.LateUpdate", "draw",
                              "endOfFrame", "frameEnd"}));
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    GameObject* parent = engine.CreateObject("parent");
    GameObject* child = engine.CreateObject("child", parent->transform());
    child->AddComponent<Recorder>("child");
    auto* single = parent->AddComponent<Recorder>("single");
    Ref<GameObject> parentRef(parent), childRef(child);
    Ref<Recorder> singleRef(single);
    runner.RunFrame();

    // Declared ahead of the lambda, which captures it by reference and uses it to remove itself.
    // The id is in place by then, since the hook first runs in the next frame.
    Engine::HookId hook = 0;
    hook = engine.AddFrameHook(FramePhase::Draw, [&] {
        engine.Destroy(single);
        EXPECT_TRUE(singleRef) << "still live until the frame ends";
        engine.RemoveFrameHook(hook);
    });
    runner.RunFrame();
    EXPECT_FALSE(singleRef);
    EXPECT_TRUE(parentRef);
    EXPECT_EQ(parent->GetComponent<Recorder>(), nullptr);

    Trace().clear();
    // Called between frames, so the whole next frame still runs: the child gets its Update and
    // LateUpdate before OnDisable and OnDestroy. The trace has no lines for "single", which was
    // destroyed a frame earlier.
    engine.Destroy(parent);
    EXPECT_TRUE(childRef);
    runner.RunFrame();
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(Trace(),
              (Lines{"child.Update", "child.LateUpdate", "child.OnDisable", "child.OnDestroy"}));
    EXPECT_TRUE(engine.objects().empty());
}

TEST_F(LifecycleTest, SceneLoadKeepsSurvivorsAndDropsTheRest) {
    int builds = 0;
    engine.RegisterScene("Menu", [&](Engine& e) {
        ++builds;
        e.CreateObject("menu thing")->AddComponent<Recorder>("menu");
        GameObject* keeper = e.CreateObject("music");
        e.CreateObject("music child", keeper->transform());
        // Marking the parent is enough: "music child" is not marked itself and is still found
        // after the switch.
        e.DontDestroyOnLoad(keeper);
    });
    engine.RegisterScene("GamePlay", [](Engine& e) { e.CreateObject("play thing"); });
    engine.LoadSceneImmediately("Menu");
    // Ref reads as empty once its object is gone, which a plain pointer could not show after the
    // scene switch.
    Ref<GameObject> music(engine.Find("music")), menuThing(engine.Find("menu thing"));
    runner.RunFrame();

    engine.LoadScene("GamePlay");
    EXPECT_EQ(engine.activeSceneName(), "Menu") << "switches at the end of the frame";
    runner.RunFrame();
    EXPECT_EQ(engine.activeSceneName(), "GamePlay");
    EXPECT_FALSE(menuThing);
    ASSERT_TRUE(music);
    EXPECT_NE(engine.Find("music child"), nullptr);
    EXPECT_NE(engine.Find("play thing"), nullptr);

    LogCapture log;
    // An unknown name is not fatal: the current scene stays active and the error names the scene
    // that was asked for.
    engine.LoadScene("Nowhere");
    runner.RunFrame();
    EXPECT_EQ(engine.activeSceneName(), "GamePlay");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Nowhere"));
}

TEST_F(LifecycleTest, ComponentAddedMidFrameStartsNextFrame) {
    auto* host = engine.CreateObject("h")->AddComponent<Host>();
    runner.RunFrame();
    host->StartRoutine([](Host* h) -> Routine {
        co_await NextFrame();
        h->gameObject()->AddComponent<Recorder>("late");
        Trace().push_back("added");
    }(host));
    // In the first frame the routine resumes after the Update phase. AddComponent wakes "late" on
    // the spot, which is why both of its lines come before "added", but it gets no LateUpdate in
    // that frame. Start, Update and LateUpdate all follow in the second.
    runner.RunFrames(2);
    EXPECT_EQ(Trace(), (Lines{"late.Awake", "late.OnEnable", "added", "late.Start", "late.Update",
                              "late.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledComponentWaitsForItsStart) {
    auto* r = engine.CreateObject("o")->AddComponent<Recorder>("r");
    // The component woke enabled when it was added, so the trace already has its OnEnable. Start
    // has not run yet and is held back, not lost: it comes in the first frame after enabling.
    r->SetEnabled(false);
    runner.RunFrames(2);
    EXPECT_EQ(Trace(), (Lines{"r.Awake", "r.OnEnable", "r.OnDisable"}));
    Trace().clear();
    r->SetEnabled(true);
    runner.RunFrame();
    EXPECT_EQ(Trace(), (Lines{"r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST_F(LifecycleTest, FindsByTagAndTypeAmongLiveActiveObjects) {
    GameObject* a = engine.CreateObject("a");
    a->tag = "Player";
    a->AddComponent<Host>();
    GameObject* b = engine.CreateObject("b");
    b->tag = "Player";
    b->SetActive(false);
    b->AddComponent<Host>();
    EXPECT_EQ(engine.FindWithTag("Player"), a);
    EXPECT_EQ(engine.FindGameObjectsWithTag("Player").size(), 1u);
    EXPECT_EQ(engine.FindObjectsOfType<Host>().size(), 1u);
    // Passing true includes inactive objects, which adds the Host on "b".
    EXPECT_EQ(engine.FindObjectsOfType<Host>(true).size(), 2u);
    engine.Destroy(a);
    runner.RunFrame();
    // The Host on "b" still exists, but its object is inactive, so the default search finds
    // nothing.
    EXPECT_EQ(engine.FindObjectOfType<Host>(), nullptr);
}

// Each Awake replaces the registered instance, so with "o1" waking before "o2" the latter is the
// one in use. The slot is static and shared by all instances of the type.
struct Overwriting : Component {
    static inline LatestInstance<Overwriting> use;
    void Awake() override { use.Register(this); }
};
// Register returns whether this instance was taken. While "k1" is live "k2" is turned down, and
// accepted keeps that answer for the test.
struct KeepFirst : Component {
    static inline FirstLiveInstance<KeepFirst> use;
    bool accepted = false;
    void Awake() override { accepted = use.Register(this); }
};

TEST_F(LifecycleTest, RegisteredInstanceRules) {
    engine.RegisterScene("S", [](Engine& e) {
        e.CreateObject("o1")->AddComponent<Overwriting>();
        e.CreateObject("o2")->AddComponent<Overwriting>();
        e.CreateObject("k1")->AddComponent<KeepFirst>();
        e.CreateObject("k2")->AddComponent<KeepFirst>();
    });
    engine.LoadSceneImmediately("S");
    EXPECT_EQ(Overwriting::use.get(), engine.Find("o2")->GetComponent<Overwriting>());
    KeepFirst* first = engine.Find("k1")->GetComponent<KeepFirst>();
    EXPECT_EQ(KeepFirst::use.get(), first);
    EXPECT_FALSE(engine.Find("k2")->GetComponent<KeepFirst>()->accepted);

    // Reloading destroys the old instances; the first of the new scene takes over.
    engine.LoadScene("S");
    // The reload happens at the end of this frame, after which "first" must not be used any more.
    // That the new "k1" is accepted shows the old one no longer counted as live when it woke.
    runner.RunFrame();
    KeepFirst* next = engine.Find("k1")->GetComponent<KeepFirst>();
    EXPECT_NE(next, nullptr);
    EXPECT_EQ(KeepFirst::use.get(), next);
    EXPECT_TRUE(next->accepted);
    EXPECT_EQ(Overwriting::use.get(), engine.Find("o2")->GetComponent<Overwriting>());
}

TEST_F(LifecycleTest, HitchIsClampedForGameTimeOnly) {
    // A two second frame is above the limit, so deltaTime stops at kMaximumDeltaTime while the
    // real time clock moves on by the full 2 seconds.
    runner.SetFrameTime(2.0);
    runner.RunFrame();
    EXPECT_FLOAT_EQ(Time::deltaTime(), TimeState::kMaximumDeltaTime);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 2.0f);
    Time::SetTimeScale(0.5f);
    runner.SetFrameTime(0.1);
    runner.RunFrame();
    // The time scale applies to game time alone: 0.1 s at scale 0.5 gives 0.05, and the unscaled
    // value stays 0.1.
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
}

struct PauseListener : Component {
    std::vector<bool> seen;
    void OnApplicationPause(bool p) override { seen.push_back(p); }
};

TEST_F(LifecycleTest, ApplicationPauseReachesActiveComponents) {
    auto* on = engine.CreateObject("on")->AddComponent<PauseListener>();
    GameObject* offObject = engine.CreateObject("off");
    auto* off = offObject->AddComponent<PauseListener>();
    offObject->SetActive(false);
    engine.SetApplicationPaused(true);
    engine.SetApplicationPaused(false);
    EXPECT_EQ(on->seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(off->seen.empty());
}

TEST_F(LifecycleTest, PauseHooksRunInOrderBeforeTheComponentsHearOfIt) {
    auto* listener = engine.CreateObject("on")->AddComponent<PauseListener>();
    Lines seen;
    std::vector<size_t> componentCallsBefore;
    // Captured by reference, because the first hook is added before the second one's id exists.
    Engine::HookId second = 0;
    engine.AddPauseHook([&](bool paused) {
        seen.push_back(paused ? "first paused" : "first back");
        // Counts the calls the component has had when the hook runs. With 0, 1 and 2 over three
        // changes, the component has heard of every earlier change but not yet of the current one.
        componentCallsBefore.push_back(listener->seen.size());
        if (!paused)
            engine.RemovePauseHook(second);  // removed before its turn: it does not run
    });
    second = engine.AddPauseHook(
        [&](bool paused) { seen.push_back(paused ? "second paused" : "second back"); });

    engine.SetApplicationPaused(true);
    engine.SetApplicationPaused(false);
    engine.SetApplicationPaused(true);
    // The first hook removes the second during the "back" round, before its turn, so the second is
    // heard once in three changes. The listener is not affected and sees all three.
    EXPECT_EQ(seen, (Lines{"first paused", "second paused", "first back", "first paused"}));
    EXPECT_EQ(componentCallsBefore, (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(listener->seen, (std::vector<bool>{true, false, true}));
}

}  // namespace
