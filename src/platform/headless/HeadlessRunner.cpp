// The headless frame driver.
#include "platform/headless/HeadlessRunner.h"

namespace engine {

// Drives the engine one frame at a time, feeding it work stored by frame number. RunFrame looks up
// the exact number of the coming frame, runs its actions, queues its pointer events, then steps
// the engine. Actions come first, so one can still schedule a pointer event for the same frame.
void HeadlessRunner::SchedulePointer(int64_t frame, PointerEvent e) {
    pointers_[frame].push_back(std::move(e));
}

void HeadlessRunner::ScheduleAction(int64_t frame, std::function<void()> action) {
    actions_[frame].push_back(std::move(action));
}

void HeadlessRunner::RunFrame() {
    int64_t n = nextFrame();
    if (auto it = actions_.find(n); it != actions_.end()) {
        // Moved out and erased first, so an action that schedules more cannot grow the vector
        // being walked.
        auto list = std::move(it->second);
        actions_.erase(it);
        for (auto& a : list)
            a();
    }
    if (auto it = pointers_.find(n); it != pointers_.end()) {
        for (auto& e : it->second)
            engine_.input().Queue(e);
        pointers_.erase(it);
    }
    engine_.Frame(script_ ? script_(n) : frameTime_);
}

void HeadlessRunner::RunFrames(int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        RunFrame();
}

bool HeadlessRunner::RunUntil(const std::function<bool()>& done, int64_t maxFrames) {
    for (int64_t i = 0; i < maxFrames; ++i) {
        RunFrame();
        if (done())
            return true;
    }
    return false;
}

}  // namespace engine
