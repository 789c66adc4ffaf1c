// Routines: first step, waits and their phases, stopping, nesting and resumption order.
#include "platform/engine/Trace.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/routine.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

using namespace engine;
using enginetest::Host;
using enginetest::Trace;

namespace {

// Routines are started on a host component and driven frame by frame by a headless runner, while
// each step writes a line, usually stamped with the frame count, into a shared trace. Starting a
// routine runs its first step at once; later steps happen only inside the runner's frames. Most
// tests compare the whole trace with an expected list, which checks both order and frame. The
// trace is shared by the tests, so SetUp clears it, and a test that needs warm-up frames clears it
// again. Steps is the plain routine that the tests start, stop, nest and wait on.
class RoutineTest : public ::testing::Test {
  protected:
    void SetUp() override { Trace().clear(); }
    // Members are built in this order: the runner takes the engine, and the object and its host
    // come from it, so the engine has to stay first.
    Engine engine;
    HeadlessRunner runner{engine};
    GameObject* go = engine.CreateObject("host");
    Host* host = go->AddComponent<Host>();

    static std::string At(const char* what) {
        return std::string(what) + "@" + std::to_string(Time::frameCount());
    }
};

// Writes a line before each wait and one after the last, so it ends count frames after its start.
// Steps(2) started in frame 0 gives step0@0, step1@1, done@2; Steps(0) never waits and ends within
// the start.
Routine Steps(int count) {
    for (int i = 0; i < count; ++i) {
        Trace().push_back("step" + std::to_string(i) + "@" + std::to_string(Time::frameCount()));
        co_await NextFrame();
    }
    Trace().push_back("done@" + std::to_string(Time::frameCount()));
}

TEST_F(RoutineTest, FirstStepRunsInsideStartAndLaterStepsOncePerFrame) {
    RoutineHandle h = host->StartRoutine(Steps(2));
    ASSERT_EQ(Trace(), (std::vector<std::string>{"step0@0"}));
    EXPECT_TRUE(h.IsRunning());
    // The routine ends in the second of these frames; the third shows that nothing resumes it
    // afterwards.
    runner.RunFrames(3);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"step0@0", "step1@1", "done@2"}));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(engine.routines().Count(), 0u);
}

// Each wait kind resumes in its own phase; the trace shows where relative to the frame's hooks.
TEST_F(RoutineTest, WaitsResumeInTheirPhase) {
    // The two hooks are markers: an end-of-frame wait has to resume between the draw line and the
    // end line of the same frame.
    engine.AddFrameHook(FramePhase::Draw,
                        [] { Trace().push_back("draw@" + std::to_string(Time::frameCount())); });
    engine.AddFrameHook(FramePhase::FrameEnd,
                        [] { Trace().push_back("end@" + std::to_string(Time::frameCount())); });
    // Running a frame first puts the start between frames 1 and 2. The clear then drops the hooks'
    // lines for frame 1.
    runner.RunFrame();  // frame 1
    Trace().clear();
    host->StartRoutine([]() -> Routine {
        co_await EndOfFrame();
        Trace().push_back("eof@" + std::to_string(Time::frameCount()));
        // Waiting from the end of frame 2 leads to frame 3, before its draw line. The end-of-frame
        // wait that follows is still met in frame 3.
        co_await NextFrame();
        Trace().push_back("next@" + std::to_string(Time::frameCount()));
        co_await EndOfFrame();
        Trace().push_back("eof@" + std::to_string(Time::frameCount()));
    }());
    runner.RunFrames(2);
    // Started between frames: its end-of-frame wait lands in frame 2, after drawing.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"draw@2", "eof@2", "end@2", "next@3", "draw@3",
                                                 "eof@3", "end@3"}));
}

TEST_F(RoutineTest, TimeScaleZeroFreezesScaledWaitsButNotRealOnes) {
    bool scaled = false, real = false;
    // The flag is a parameter and not a capture: the lambda object dies at the end of this
    // statement, while the routine lives on and keeps its parameters in its own frame.
    host->StartRoutine([](bool& flag) -> Routine {
        co_await WaitSeconds(0.5f);
        flag = true;
    }(scaled));
    host->StartRoutine([](bool& flag) -> Routine {
        co_await WaitRealSeconds(0.5f);
        flag = true;
    }(real));
    // Both waits have already begun, so the time scale must act on waits under way and not just on
    // new ones.
    Time::SetTimeScale(0);
    runner.SetFrameTime(0.1);
    // Ten frames of 0.1 s make 1 s of real time, past the 0.5 s wait, but no game time at scale 0.
    runner.RunFrames(10);
    EXPECT_FALSE(scaled);
    EXPECT_TRUE(real);
    Time::SetTimeScale(1);
    runner.RunFrames(4);
    EXPECT_FALSE(scaled);  // 0.4 s of game time so far
    // Six frames at scale 1 make 0.6 s of game time, past 0.5 s with a frame to spare for
    // rounding.
    runner.RunFrames(2);
    EXPECT_TRUE(scaled);
}

TEST_F(RoutineTest, WaitUntilChecksFromTheNextFrame) {
    int polls = 0;
    bool open = true, passed = false;
    host->StartRoutine([](int& p, bool& o, bool& done) -> Routine {
        // Capturing by reference works here because the routine's parameters live in its frame,
        // which is kept while it waits.
        co_await WaitUntil([&] {
            ++p;
            return o;
        });
        done = true;
    }(polls, open, passed));
    // The condition is true from the outset, yet starting does not test it; the wait costs one
    // frame and one poll.
    EXPECT_EQ(polls, 0);
    runner.RunFrame();
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(passed);
}

// Stopping from inside the running step (a callback that ends the routine's own owner) lets the
// step finish and never resumes it.
TEST_F(RoutineTest, RoutineStoppedByItsOwnStepFinishesTheStepOnly) {
    host->StartRoutine([](Host* h) -> Routine {
        co_await NextFrame();
        // The routine's frame has to outlive this call, because the next statement still runs in
        // it.
        h->StopAllRoutines();
        Trace().push_back("rest of step");
        co_await NextFrame();
        Trace().push_back("never");
    }(host));
    runner.RunFrames(3);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"rest of step"}));
    EXPECT_EQ(engine.routines().Count(), 0u);
}

// Counts live instances in an outside integer. As a local of a routine it shows when the routine's
// frame is destroyed, since only then does the destructor run.
struct Counted {
    int& live;
    explicit Counted(int& l) : live(l) { ++live; }
    ~Counted() { --live; }
};

TEST_F(RoutineTest, StoppingMidWaitDestroysTheRoutineAndItsLocals) {
    int live = 0;
    RoutineHandle h = host->StartRoutine([](int& l) -> Routine {
        Counted c(l);
        co_await WaitSeconds(100);
    }(live));
    ASSERT_EQ(live, 1);
    host->StopRoutine(h);
    // The local is gone as soon as StopRoutine returns, with no frame run in between.
    EXPECT_EQ(live, 0);
    EXPECT_FALSE(h.IsRunning());
    runner.RunFrames(2);
    EXPECT_EQ(engine.routines().Count(), 0u);
}

TEST_F(RoutineTest, DeactivatingAndDestroyingStopRoutines) {
    struct Case {
        const char* name;
        std::function<void(Engine&, GameObject*)> end;
        int ticks;  // destruction waits for the end of the frame, so one more step runs
    };
    const Case cases[] = {
        {"deactivate self", [](Engine&, GameObject* o) { o->SetActive(false); }, 2},
        {"deactivate parent",
         [](Engine&, GameObject* o) { o->transform()->parent()->gameObject()->SetActive(false); },
         2},
        {"destroy", [](Engine& e, GameObject* o) { e.Destroy(o); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* parent = engine.CreateObject("parent");
        GameObject* child = engine.CreateObject("child", parent->transform());
        auto* h = child->AddComponent<Host>();
        int ticks = 0;
        h->StartRoutine([](int& t) -> Routine {
            for (;;) {
                ++t;
                co_await NextFrame();
            }
        }(ticks));
        // The start made tick 1 and this frame makes tick 2. Deactivation stops the routine there,
        // while a destroyed object gets tick 3 in the next frame.
        runner.RunFrame();
        c.end(engine, child);
        runner.RunFrames(3);
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(engine.routines().Count(), 0u);
        engine.Destroy(parent);
        runner.RunFrame();
    }
}

TEST_F(RoutineTest, InactiveObjectRefusesToStartRoutines) {
    go->SetActive(false);
    RoutineHandle h = host->StartRoutine(Steps(1));
    EXPECT_FALSE(h.IsRunning());
    // Calling Steps alone runs none of its body, and the refused start does not run it either;
    // otherwise step0 would be here.
    EXPECT_TRUE(Trace().empty());
}

TEST_F(RoutineTest, WaiterOnAStoppedRoutineNeverResumes) {
    RoutineHandle target = host->StartRoutine(Steps(5));
    bool resumed = false;
    host->StartRoutine([](RoutineHandle t, bool& r) -> Routine {
        co_await t;
        r = true;
    }(target, resumed));
    runner.RunFrame();
    host->StopRoutine(target);
    // Steps(5) would have ended within these ten frames, so the waiter is held back by the stop:
    // being stopped does not count as finishing.
    runner.RunFrames(10);
    EXPECT_FALSE(resumed);
}

TEST_F(RoutineTest, WaiterOnAFinishingRoutineResumesWhenItEnds) {
    RoutineHandle target = host->StartRoutine(Steps(2));
    host->StartRoutine([](RoutineHandle t) -> Routine {
        co_await t;
        Trace().push_back("waiter@" + std::to_string(Time::frameCount()));
    }(target));
    runner.RunFrames(3);
    // The waiter resumes in the same frame as the end it waited for, after the done line.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"step0@0", "step1@1", "done@2", "waiter@2"}));
}

TEST_F(RoutineTest, NestedRoutineRunsInlineAndStopsWithItsParent) {
    RoutineHandle parent = host->StartRoutine([]() -> Routine {
        Trace().push_back("parent in");
        co_await Steps(2);
        Trace().push_back("parent out@" + std::to_string(Time::frameCount()));
    }());
    runner.RunFrames(3);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"parent in", "step0@0", "step1@1", "done@2",
                                                 "parent out@2"}));

    Trace().clear();
    // Three frames have passed, so the nested routine starts at 3 and takes one more step at 4.
    // Stopping the parent must remove both, as the count of 0 shows.
    parent = host->StartRoutine([]() -> Routine { co_await Steps(10); }());
    runner.RunFrame();
    host->StopRoutine(parent);
    runner.RunFrames(3);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"step0@3", "step1@4"}));
    EXPECT_EQ(engine.routines().Count(), 0u);
}

TEST_F(RoutineTest, NestedRoutineThatEndsInItsFirstStepDoesNotSuspendTheParent) {
    host->StartRoutine([]() -> Routine {
        co_await Steps(0);
        Trace().push_back("after@" + std::to_string(Time::frameCount()));
    }());
    EXPECT_EQ(Trace(), (std::vector<std::string>{"done@0", "after@0"}));
}

// Routines run in the order they were last resumed, so a routine started from inside another's
// step still runs after its starter in later frames, and a new routine joins at the end.
TEST_F(RoutineTest, ResumptionOrderFollowsTheLastResumption) {
    // The name is taken by value, so each routine owns its text for as long as it loops.
    auto loop = [](std::string name) -> Routine {
        for (;;) {
            Trace().push_back(name);
            co_await NextFrame();
        }
    };
    host->StartRoutine([](Host* h, decltype(loop) l) -> Routine {
        Trace().push_back("A");
        co_await NextFrame();
        h->StartRoutine(l("B"));  // B's first step runs inside A's step
        for (;;) {
            Trace().push_back("A");
            co_await NextFrame();
        }
    }(host, loop));
    // In this frame A resumes and starts B, whose first line comes before A's. Later frames still
    // run A first.
    runner.RunFrame();
    host->StartRoutine(loop("C"));
    Trace().clear();
    runner.RunFrames(2);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"A", "B", "C", "A", "B", "C"}));
}

TEST_F(RoutineTest, RoutineStoppedEarlierInTheSamePhaseIsNotResumed) {
    RoutineHandle second;
    // The handle is passed by reference because it is assigned only after this routine has
    // started; it is read one frame later.
    host->StartRoutine([](Host* h, RoutineHandle& s) -> Routine {
        co_await NextFrame();
        h->StopRoutine(s);
    }(host, second));
    second = host->StartRoutine(Steps(3));
    runner.RunFrames(2);
    // step1 was due in frame 1 too, but the stopper started earlier and so resumes first.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"step0@0"}));
}

}  // namespace
