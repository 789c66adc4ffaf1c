// Engine frame cost: per-frame components and routine resumptions at scale, with heap
// allocations per frame counted by a replaced global operator new.
#include "platform/headless/HeadlessRunner.h"
#include "platform/routine.h"
#include "platform/scene.h"

#include <benchmark/benchmark.h>

#include "common/AllocationCounter.h"

namespace {

using namespace engine;

class Spinner : public Component {
  public:
    float angle = 0;

  protected:
    void Update() override {
        angle += Time::deltaTime() * 90.0f;
        transform()->SetLocalPosition({angle, 0, 0});
    }
};

class Waiter : public Component {
  public:
    long long steps = 0;
    void Begin(int count) {
        for (int i = 0; i < count; ++i)
            StartRoutine(Loop());
    }

  private:
    Routine Loop() {
        for (;;) {
            ++steps;
            co_await NextFrame();
        }
    }
};

constexpr int kObjects = 10000;
constexpr int kFrames = 1000;

// Runs kFrames frames per iteration after a short warm-up (starts, behaviour list, queues) and
// reports nanoseconds per unit of work (units = work items per frame) and allocations per frame.
void MeasureFrames(benchmark::State& state, HeadlessRunner& runner, double unitsPerFrame,
                   const char* perUnitName) {
    runner.RunFrames(10);
    long long allocs = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        runner.RunFrames(kFrames);
        allocs += scope.count();
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters[perUnitName] = benchmark::Counter(
        frames * unitsPerFrame, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / frames;
}

void BM_PerFrameComponents(benchmark::State& state) {
    Engine engine;
    HeadlessRunner runner(engine);
    for (int i = 0; i < kObjects; ++i)
        engine.CreateObject("o")->AddComponent<Spinner>();
    MeasureFrames(state, runner, kObjects, "ns_per_object_frame");
}
BENCHMARK(BM_PerFrameComponents)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RoutinesWaitingOneFrame(benchmark::State& state) {
    Engine engine;
    HeadlessRunner runner(engine);
    // range(0) routines spread over range(1) objects: one object measures the resumption alone,
    // one object per routine adds the per-object frame cost.
    const int routines = static_cast<int>(state.range(0));
    const int objects = static_cast<int>(state.range(1));
    for (int i = 0; i < objects; ++i)
        engine.CreateObject("w")->AddComponent<Waiter>()->Begin(routines / objects);
    MeasureFrames(state, runner, routines, "ns_per_resumption");
}
BENCHMARK(BM_RoutinesWaitingOneFrame)
    ->Args({kObjects, 1})
    ->Args({kObjects, kObjects})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
