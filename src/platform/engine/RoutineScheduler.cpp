// Resumption of routines: queues per phase, ordered by the moment each routine was last resumed.
#include "platform/engine/RoutineScheduler.h"

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"

#include <algorithm>
#include <exception>

namespace engine {

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error("Routine ended by an exception: {}", e.what());
    } catch (...) {
        Log::Error("Routine ended by an unknown exception");
    }
}

namespace detail {
void SuspendOn(Routine::Handle h, RoutineWait kind, double seconds) {
    auto& p = h.promise();
    p.scheduler->Suspend(p.slot, p.id, kind, seconds);
}
void SuspendOnPredicate(Routine::Handle h, std::function<bool()> predicate) {
    auto& p = h.promise();
    p.scheduler->SuspendOnPredicate(p.id, std::move(predicate));
}
}  // namespace detail

bool RoutineHandle::IsRunning() const {
    return scheduler_ && scheduler_->IsAlive(id_);
}

bool RoutineHandle::Awaiter::await_ready() const noexcept {
    return !scheduler || !scheduler->IsAlive(target);
}

void RoutineHandle::Awaiter::await_suspend(Routine::Handle h) {
    auto& p = h.promise();
    p.scheduler->WaitFor(p.id, target);
}

bool Routine::NestedAwaiter::await_suspend(Routine::Handle parent) {
    auto& p = parent.promise();
    return p.scheduler->StartNested(p.id, std::move(child));
}

RoutineScheduler::~RoutineScheduler() {
    for (uint32_t i = 0; i < slotCount_; ++i) {
        Slot& s = At(i);
        if (s.inUse && s.handle)
            s.handle.destroy();
        s.handle = {};
    }
}

RoutineScheduler::Slot* RoutineScheduler::Get(RoutineId id) {
    if (id.index >= slotCount_)
        return nullptr;
    Slot& s = At(id.index);
    return s.inUse && s.generation == id.generation ? &s : nullptr;
}

const RoutineScheduler::Slot* RoutineScheduler::Get(RoutineId id) const {
    if (id.index >= slotCount_)
        return nullptr;
    const Slot& s = At(id.index);
    return s.inUse && s.generation == id.generation ? &s : nullptr;
}

bool RoutineScheduler::IsAlive(RoutineId id) const {
    const Slot* s = Get(id);
    return s && !s->stopRequested;
}

RoutineId RoutineScheduler::Allocate(Component* owner, Routine::Handle h) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = slotCount_++;
        if (index / kChunk >= chunks_.size()) {
            chunks_.push_back(std::make_unique<Slot[]>(kChunk));
            // Every slot may come back to the free list at once; room for all of them now keeps
            // ending a routine from allocating.
            free_.reserve(chunks_.size() * kChunk);
        }
    }
    Slot& s = At(index);
    s.handle = h;
    s.owner = owner;
    s.inUse = true;
    s.wait = RoutineWait::None;
    s.running = false;
    s.stopRequested = false;
    s.nestedChild = {};
    s.waitingOn = {};
    s.waiters.clear();
    ++live_;
    RoutineId id{index, s.generation};
    h.promise().scheduler = this;
    h.promise().id = id;
    h.promise().slot = &s;
    if (owner) {
        // A component seldom runs more than a few routines at once; room for them on the first
        // start keeps a pooled object that later runs one more than before from allocating.
        if (owner->routines_.capacity() == 0)
            owner->routines_.reserve(kOwnerRoutinesReserve);
        owner->routines_.push_back(id);
    }
    return id;
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
    if (!routine)
        return {};
    RoutineId id = Allocate(owner, routine.Release());
    Resume(id);
    return {this, id};
}

bool RoutineScheduler::StartNested(RoutineId parent, Routine child) {
    Slot* p = Get(parent);
    if (!p || !child)
        return false;
    RoutineId cid = Allocate(p->owner, child.Release());
    Get(parent)->nestedChild = cid;
    Resume(cid);
    Slot* c = Get(cid);
    p = Get(parent);
    if (!c || c->stopRequested || !p) {
        if (p)
            p->nestedChild = {};
        return false;  // finished (or was stopped) in its first step: the parent goes on now
    }
    p->wait = RoutineWait::Routine;
    p->waitingOn = cid;
    c->waiters.Add(parent);
    return true;
}

bool RoutineScheduler::WaitFor(RoutineId waiter, RoutineId target) {
    Slot* w = Get(waiter);
    Slot* t = Get(target);
    if (!w)
        return false;
    w->wait = RoutineWait::Routine;
    w->waitingOn = target;
    // A target that is already gone (stopped) leaves the waiter waiting for good, as stopping
    // means the awaited result never comes.
    if (t)
        t->waiters.Add(waiter);
    return t != nullptr;
}

void RoutineScheduler::Suspend(RoutineId id, RoutineWait kind, double seconds) {
    if (Slot* s = Get(id))
        Queue(s, id, kind, seconds);
}

void RoutineScheduler::Queue(Slot* s, RoutineId id, RoutineWait kind, double seconds) {
    s->wait = kind;
    switch (kind) {
        case RoutineWait::Scaled:
            s->until = time_.time + seconds;
            break;
        case RoutineWait::Real:
            s->until = time_.realtime + seconds;
            break;
        default:
            break;
    }
    Entry e{id, s->resumeSeq, s};
    if (kind == RoutineWait::EndOfFrame) {
        endQueue_.push_back(e);
    } else if (inFramePhase_) {
        Enqueue(yielded_, e);
    } else {
        frameQueue_.push_back(e);
    }
}

void RoutineScheduler::SuspendOnPredicate(RoutineId id, std::function<bool()> predicate) {
    Slot* s = Get(id);
    if (!s)
        return;
    s->predicate = std::move(predicate);
    Suspend(id, RoutineWait::Predicate, 0);
}

void RoutineScheduler::Enqueue(std::vector<Entry>& queue, Entry e) {
    // Routines resumed in this phase suspend in resumption order, except that one started from
    // inside another's step suspends before its starter does; keep the list sorted by the moment
    // of resumption so the starter still comes first next frame.
    if (queue.empty() || queue.back().seq < e.seq) {
        queue.push_back(e);
        return;
    }
    auto it = queue.end();
    while (it != queue.begin() && (it - 1)->seq > e.seq)
        --it;
    queue.insert(it, e);
}

void RoutineScheduler::Resume(RoutineId id) {
    if (Slot* s = Get(id))
        Resume(s, id);
}

void RoutineScheduler::Resume(Slot* s, RoutineId id) {
    if (s->stopRequested)
        return;
    s->wait = RoutineWait::None;
    s->running = true;
    s->resumeSeq = ++seq_;
    if (s->predicate)
        s->predicate = nullptr;
    RoutineId previous = current_;
    current_ = id;
    s->handle.resume();
    current_ = previous;
    AfterStep(s, id);
}

void RoutineScheduler::AfterStep(Slot* s, RoutineId id) {
    if (!s->inUse || s->generation != id.generation)
        return;
    s->running = false;
    if (s->handle.done()) {
        Finish(id);
    } else if (s->stopRequested) {
        Free(id);
    }
}

void RoutineScheduler::Finish(RoutineId id) {
    Slot* s = Get(id);
    if (!s)
        return;
    // Wake whoever waited for this routine, after it is gone.
    size_t mark = toWake_.size();
    if (s->waiters.hasFirst)
        toWake_.push_back(s->waiters.first);
    for (RoutineId w : s->waiters.more)
        toWake_.push_back(w);
    s->waiters.clear();
    Free(id);
    for (size_t i = mark; i < toWake_.size(); ++i) {
        RoutineId w = toWake_[i];
        Slot* ws = Get(w);
        if (ws && ws->wait == RoutineWait::Routine && ws->waitingOn == id) {
            ws->nestedChild = {};
            Resume(w);
        }
    }
    toWake_.resize(mark);
}

void RoutineScheduler::Free(RoutineId id) {
    Slot* s = Get(id);
    if (!s)
        return;
    if (s->running) {
        s->stopRequested = true;
        return;
    }
    RoutineId child = s->nestedChild;
    Routine::Handle h = s->handle;
    Component* owner = s->owner;
    s->handle = {};
    s->inUse = false;
    s->stopRequested = false;
    s->predicate = nullptr;
    s->waiters.clear();
    ++s->generation;
    free_.push_back(id.index);
    --live_;
    if (owner) {
        auto& list = owner->routines_;
        auto it = std::find(list.begin(), list.end(), id);
        if (it != list.end())
            list.erase(it);
    }
    // Destroying the frame runs the routine's local destructors; they may touch the engine.
    if (h)
        h.destroy();
    if (child.index != UINT32_MAX)
        Stop(child);
}

void RoutineScheduler::Stop(RoutineId id) {
    Slot* s = Get(id);
    if (!s)
        return;
    if (s->running) {
        s->stopRequested = true;
        // A nested child dies with its parent even while the parent finishes its step.
        if (s->nestedChild.index != UINT32_MAX)
            Stop(s->nestedChild);
        return;
    }
    Free(id);
}

void RoutineScheduler::StopAllOf(Component* owner) {
    if (!owner)
        return;
    if (owner->routines_.empty())
        return;
    // Copy: stopping edits the owner's list. One reused list per nesting level (a stopped
    // routine's destructors may stop others).
    if (stopDepth_ == stopScratch_.size())
        stopScratch_.emplace_back();
    std::vector<RoutineId>& ids = stopScratch_[stopDepth_++];
    ids.assign(owner->routines_.begin(), owner->routines_.end());
    for (RoutineId id : ids)
        Stop(id);
    ids.clear();
    --stopDepth_;
}

bool RoutineScheduler::Ready(const Slot& s) const {
    switch (s.wait) {
        case RoutineWait::NextFrame:
            return true;
        case RoutineWait::Scaled:
            return time_.time >= s.until;
        case RoutineWait::Real:
            return time_.realtime >= s.until;
        case RoutineWait::Predicate:
            return !s.predicate || s.predicate();
        default:
            return false;
    }
}

void RoutineScheduler::RunFramePhase() {
    processing_.swap(frameQueue_);
    frameQueue_.clear();
    notReady_.clear();
    yielded_.clear();
    inFramePhase_ = true;
    for (const Entry& e : processing_) {
        if (!e.Live())
            continue;
        if (Ready(*e.slot)) {
            Resume(e.slot, e.id);
        } else {
            notReady_.push_back(e);
        }
    }
    inFramePhase_ = false;
    processing_.clear();
    // Waiting routines were last resumed before any routine resumed in this phase.
    if (notReady_.empty()) {
        frameQueue_.swap(yielded_);
    } else {
        frameQueue_.swap(notReady_);
        frameQueue_.insert(frameQueue_.end(), yielded_.begin(), yielded_.end());
    }
}

void RoutineScheduler::RunEndOfFramePhase() {
    endProcessing_.swap(endQueue_);
    endQueue_.clear();
    for (const Entry& e : endProcessing_) {
        if (!e.Live() || e.slot->wait != RoutineWait::EndOfFrame)
            continue;
        Resume(e.slot, e.id);
    }
    endProcessing_.clear();
}

}  // namespace engine
