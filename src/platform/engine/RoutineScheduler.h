// Owns every running routine and resumes them in the frame loop's routine and end-of-frame
// phases. Slots are reused; a RoutineId whose generation no longer matches is stale.
#pragma once

#include "platform/engine/Routine.h"

#include <deque>
#include <memory>
#include <vector>

namespace engine {

class TimeState;

class RoutineScheduler {
  public:
    explicit RoutineScheduler(const TimeState& time) : time_(time) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs the routine's first step now. Returns a stale handle when it finished in that step.
    RoutineHandle Start(Component* owner, Routine routine);
    // Stops the routine; a routine stopped while it runs finishes its current step first.
    void Stop(RoutineId id);
    void StopAllOf(Component* owner);
    bool IsAlive(RoutineId id) const;
    size_t Count() const { return live_; }

    // Frame phases.
    void RunFramePhase();
    void RunEndOfFramePhase();

    // Used by the awaiters.
    void Suspend(RoutineId id, RoutineWait kind, double seconds);
    void Suspend(void* slot, RoutineId id, RoutineWait kind, double seconds) {
        Queue(static_cast<Slot*>(slot), id, kind, seconds);
    }
    void SuspendOnPredicate(RoutineId id, std::function<bool()> predicate);
    // Registers `waiter` to resume when `target` finishes. Returns false when target is gone.
    bool WaitFor(RoutineId waiter, RoutineId target);
    // Starts `child` nested in `parent`; returns false when it finished in its first step.
    bool StartNested(RoutineId parent, Routine child);

    // The routine whose step is running now, if any.
    RoutineId Current() const { return current_; }

  private:
    // Who waits for a routine to finish: nearly always nobody or one routine, kept inline so that
    // waiting allocates nothing; more spill into a list.
    struct WaiterList {
        RoutineId first;
        bool hasFirst = false;
        std::vector<RoutineId> more;
        void Add(RoutineId id) {
            if (!hasFirst) {
                first = id;
                hasFirst = true;
            } else {
                more.push_back(id);
            }
        }
        void clear() {
            hasFirst = false;
            more.clear();
        }
    };
    struct Slot {
        Routine::Handle handle{};
        Component* owner = nullptr;
        uint32_t generation = 0;
        RoutineWait wait = RoutineWait::None;
        bool running = false;
        bool stopRequested = false;
        bool inUse = false;
        double until = 0;
        uint64_t resumeSeq = 0;
        std::function<bool()> predicate;
        RoutineId nestedChild;
        RoutineId waitingOn;
        WaiterList waiters;
    };
    struct Entry {
        RoutineId id;
        uint64_t seq;
        Slot* slot;
        // Stale once the routine ended, was stopped, or has been resumed since it queued.
        bool Live() const {
            return slot->inUse && slot->generation == id.generation && slot->resumeSeq == seq &&
                   !slot->stopRequested;
        }
    };
    static constexpr uint32_t kChunk = 1024;  // slots never move, so pointers to them stay valid
    static constexpr size_t kOwnerRoutinesReserve = 4;  // routines a component runs at once, usually

    Slot* Get(RoutineId id);
    const Slot* Get(RoutineId id) const;
    Slot& At(uint32_t index) const { return chunks_[index / kChunk][index % kChunk]; }
    RoutineId Allocate(Component* owner, Routine::Handle h);
    void Resume(RoutineId id);
    void Resume(Slot* s, RoutineId id);
    void AfterStep(Slot* s, RoutineId id);
    void Queue(Slot* s, RoutineId id, RoutineWait kind, double seconds);
    void Finish(RoutineId id);
    void Free(RoutineId id);
    bool Ready(const Slot& s) const;
    void Enqueue(std::vector<Entry>& queue, Entry e);

    const TimeState& time_;
    std::vector<std::unique_ptr<Slot[]>> chunks_;
    uint32_t slotCount_ = 0;
    std::vector<uint32_t> free_;
    size_t live_ = 0;
    uint64_t seq_ = 0;
    RoutineId current_;
    bool inFramePhase_ = false;

    std::vector<Entry> frameQueue_;
    std::vector<Entry> processing_;
    std::vector<Entry> notReady_;
    std::vector<Entry> yielded_;
    std::vector<Entry> endQueue_;
    std::vector<Entry> endProcessing_;
    std::vector<RoutineId> toWake_;
    std::deque<std::vector<RoutineId>> stopScratch_;  // StopAllOf's copies, per nesting level
    size_t stopDepth_ = 0;
};

}  // namespace engine
