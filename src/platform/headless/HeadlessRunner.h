// Runs the frame loop without a window: fixed or scripted frame times, and scripted pointer
// events and actions delivered at given frames. Tests, benchmarks and tools drive games with it.
#pragma once

#include "platform/engine/Engine.h"

#include <functional>
#include <map>
#include <vector>

namespace engine {

class HeadlessRunner {
  public:
    explicit HeadlessRunner(Engine& engine, double frameTime = 1.0 / 60.0)
        : engine_(engine), frameTime_(frameTime) {}

    void SetFrameTime(double seconds) {
        frameTime_ = seconds;
        script_ = nullptr;
    }
    // The real time of frame N (frames count from 1, as Time::frameCount does).
    void SetFrameTimeScript(std::function<double(int64_t frame)> script) {
        script_ = std::move(script);
    }

    // Queued just before frame N runs, so its handlers see it in that frame's event phase.
    void SchedulePointer(int64_t frame, PointerEvent e);
    // Runs just before frame N (after the previous frame ended).
    void ScheduleAction(int64_t frame, std::function<void()> action);

    // The number of the frame that runs next.
    int64_t nextFrame() const { return engine_.time().frameCount + 1; }

    void RunFrame();
    void RunFrames(int64_t count);
    // Runs until the predicate holds after a frame, at most maxFrames; true when it held.
    bool RunUntil(const std::function<bool()>& done, int64_t maxFrames);

  private:
    Engine& engine_;
    double frameTime_;
    std::function<double(int64_t)> script_;
    std::map<int64_t, std::vector<PointerEvent>> pointers_;
    std::map<int64_t, std::vector<std::function<void()>>> actions_;
};

}  // namespace engine
