// The per-frame hand-off of service answers to the frame-loop thread.
#include "platform/services/MainThreadQueue.h"

namespace services {

void MainThreadQueue::Post(std::function<void()> call, int delayFrames) {
    if (!call)
        return;
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(call), delayFrames < 0 ? 0 : delayFrames});
}

void MainThreadQueue::Drain() {
    {
        std::lock_guard lock(mutex_);
        if (entries_.empty())
            return;
        draining_.swap(entries_);
    }
    // Calls run outside the lock: an answer may post the next request.
    std::vector<Entry> later;
    for (Entry& e : draining_) {
        if (e.delayFrames > 0) {
            --e.delayFrames;
            later.push_back(std::move(e));
        } else {
            e.call();
        }
    }
    draining_.clear();
    if (!later.empty()) {
        std::lock_guard lock(mutex_);
        // Waiting calls keep their order ahead of anything posted meanwhile.
        later.insert(later.end(), std::make_move_iterator(entries_.begin()),
                     std::make_move_iterator(entries_.end()));
        entries_.swap(later);
    }
}

size_t MainThreadQueue::pending() const {
    std::lock_guard lock(mutex_);
    return entries_.size() + draining_.size();
}

void MainThreadQueue::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace services
