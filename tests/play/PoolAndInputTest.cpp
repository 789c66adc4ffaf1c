// The pool's LIFO reuse and its two timed hand-backs, and the lane input's just-pressed window.
#include "PlayHarness.h"

#include "play/ArrowInput.h"
#include "play/PoolObjects.h"

#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"

#include <gtest/gtest.h>

using namespace play;
using engine::GameObject;

namespace {

// Gives each test one pool whose clone function counts its calls, so that a test can tell a reused
// object from a new one, and a runner with a fixed frame of 1/60 s, so that waits can be stated in
// frames.
class PoolTest : public ::testing::Test {
  protected:
    PoolTest() {
        GameObject* host = engine.CreateObject("pool");
        pool = host->AddComponent<PoolObjects>();
        pool->clone = [this](GameObject& t) {
            ++clones;
            GameObject* c = engine.CreateObject(t.name + "(Clone)");
            // The copy takes over the template's active state and position, as the pool's own
            // instantiation is expected to do in the test without this function.
            c->SetActive(t.activeSelf());
            c->transform()->SetPosition(t.transform()->position());
            return c;
        };
        templ = engine.CreateObject("template");
        templ->transform()->SetPosition({1, 2, 0});
    }
    // The runner is built on the engine and must be declared after it, since members are
    // constructed in this order and destroyed in reverse.
    engine::Engine engine;
    engine::HeadlessRunner runner{engine, 1.0 / 60.0};
    PoolObjects* pool = nullptr;
    GameObject* templ = nullptr;
    int clones = 0;
};

TEST_F(PoolTest, ClonesOnceThenReusesLastInFirstOutAtTheTemplatesPosition) {
    GameObject* a = pool->Instance(templ);
    GameObject* b = pool->Instance(templ);
    EXPECT_EQ(clones, 2);
    EXPECT_NE(a, b);
    a->transform()->SetPosition({9, 9, 0});
    b->transform()->SetPosition({8, 8, 0});
    // a goes back first and b second, so b is on top and must come out first.
    pool->DestroyNow(a, templ);
    pool->DestroyNow(b, templ);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(pool->FreeCount(templ), 2u);
    // Moved after both objects went back: the expected {3, -1, 0} shows that the position is read
    // when an object is handed out, not when it is returned.
    templ->transform()->SetPosition({3, -1, 0});
    EXPECT_EQ(pool->Instance(templ), b);
    EXPECT_EQ(pool->Instance(templ), a);
    EXPECT_EQ(a->transform()->position(), (engine::Vector3{3, -1, 0}));
    EXPECT_FALSE(a->activeSelf());  // the caller activates it
    EXPECT_EQ(clones, 2);
}

struct Countdown {
    float second;
    float rate;
    int64_t backAfterFrames;  // -1: not within 200 frames
};

TEST_F(PoolTest, TheRateFollowingHandBackCountsPlayTimeFromATenth) {
    // The count starts at 0.1 and must pass the wait, not just reach it. For 1.0 s, 54 frames give
    // 0.1 + 54/60 = 1.0, which is not yet past, so the object comes back on frame 55.
    const Countdown cases[] = {
        {1.0f, 1, 55},  // 0.1 + 55/60 > 1.0: about 0.9 s
        {0.1f, 1, 1},   // exactly 0.1: one frame later
        {0.05f, 1, 0},  // below 0.1: at once, inside the call
        {1.0f, 0, -1},  // paused from the start: never
    };
    for (const Countdown& c : cases) {
        // The rate is shared with the pool, so changing it here later reaches a countdown that is
        // already running.
        auto rate = std::make_shared<RateTime>(RateTime{c.rate});
        GameObject* obj = pool->Instance(templ);
        size_t before = pool->FreeCount(templ);
        int64_t start = engine.time().frameCount;
        pool->DestroyObject(obj, c.second, templ, rate);
        // Looked at before a frame runs, to tell a return inside the call (0) from one on the
        // first frame (1).
        int64_t back = pool->FreeCount(templ) > before ? 0 : -1;
        for (int i = 1; back < 0 && i <= 200; ++i) {
            runner.RunFrame();
            if (pool->FreeCount(templ) > before)
                back = engine.time().frameCount - start;
        }
        EXPECT_EQ(back, c.backAfterFrames) << c.second << " at rate " << c.rate;
        if (back < 0) {
            rate->rate = 1;  // play resumes: the countdown goes on
            // The paused count still stands at 0.1 and needs 55 frames from there, so 60 are
            // enough.
            runner.RunFrames(60);
            EXPECT_EQ(pool->FreeCount(templ), before + 1);
        }
        // Takes the returned object out again, so that the next row starts with an empty free
        // list.
        pool->Instance(templ);
    }
}

TEST_F(PoolTest, ThePlainHandBackWaitsScaledSeconds) {
    GameObject* obj = pool->Instance(templ);
    pool->DestroyObject(obj, 0.5f, templ);
    // Half a second is 30 frames. Checking after 29 and after 31 leaves one frame on either side
    // for rounding in the summed time.
    runner.RunFrames(29);
    EXPECT_EQ(pool->FreeCount(templ), 0u);
    runner.RunFrames(2);
    EXPECT_EQ(pool->FreeCount(templ), 1u);
}

TEST_F(PoolTest, WithoutItsOwnCloningThePoolInstantiatesTheTemplate) {
    pool->clone = nullptr;
    templ->SetActive(false);
    GameObject* a = pool->Instance(templ);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, templ);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(a->transform()->position(), (engine::Vector3{1, 2, 0}));
    pool->DestroyNow(a, templ);
    EXPECT_EQ(pool->Instance(templ), a);
}

TEST_F(PoolTest, ASecondPoolIsRefusedWithAWarning) {
    // Must exist before the second pool is created, because the warning is logged during that
    // creation.
    engine::LogCapture log;
    PoolObjects* second = engine.CreateObject("pool2")->AddComponent<PoolObjects>();
    EXPECT_EQ(PoolObjects::use.get(), pool);
    EXPECT_NE(second, pool);
    EXPECT_EQ(log.Count("Only one instance of the PoolObjects script"), 1u);
    EXPECT_EQ(second->Instance(templ), nullptr);  // it must not be used
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "must not be used"));
}

// Samples the four lanes once a frame through a Draw hook, while the tests script presses by frame
// number and then read the samples back.
class InputTest : public ::testing::Test {
  protected:
    struct Seen {
        bool just[4];
        bool held[4];
    };
    InputTest() {
        // What the judge would see: after pointer events, before the end of the frame.
        harness.engine.AddFrameHook(engine::FramePhase::Draw, [this] {
            Seen s{};
            for (int i = 0; i < 4; ++i) {
                s.just[i] = ArrowInput::use->JustPressDown(i);
                s.held[i] = ArrowInput::use->Press(i);
            }
            seen.push_back(s);
        });
    }
    playtest::PlayHarness harness;
    std::vector<Seen> seen;  // index = frame − 1
};

TEST_F(InputTest, AHeldLaneIsJustPressedInItsFirstFrameOnly) {
    harness.Down(3, 2);
    harness.Up(8, 2);
    harness.RunTo(9);
    // Down in frame 3 and up in frame 8 means held in frames 3 to 7: the frame of the release
    // already counts as not held.
    for (int f = 1; f <= 9; ++f) {
        const Seen& s = seen[static_cast<size_t>(f - 1)];
        EXPECT_EQ(s.just[2], f == 3) << f;
        EXPECT_EQ(s.held[2], f >= 3 && f < 8) << f;
    }
}

TEST_F(InputTest, AQuickTapIsJustPressedButNotHeldAndTwoFingersPressTwoLanes) {
    harness.Down(2, 0);
    // Press and release fall in the same frame, so by the time of the sample the lane is up again;
    // the just-pressed flag is all that still shows the tap.
    harness.Up(2, 0);
    harness.Down(4, 1);
    harness.Down(4, 3);
    harness.RunTo(5);
    EXPECT_TRUE(seen[1].just[0]);
    EXPECT_FALSE(seen[1].held[0]);
    // Index 3 is frame 4, where both lanes go down. Neither is released, so in frame 5 they are
    // held but no longer just pressed.
    EXPECT_TRUE(seen[3].just[1] && seen[3].just[3] && seen[3].held[1] && seen[3].held[3]);
    EXPECT_FALSE(seen[4].just[1] || seen[4].just[3]);
    EXPECT_TRUE(seen[4].held[1] && seen[4].held[3]);
}

}  // namespace
