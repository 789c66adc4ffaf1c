// Routines: C++20 coroutines started on a component and resumed by the frame loop.
//
//   Routine Blink(SpriteRenderer* r) {
//       for (;;) { r->SetEnabled(!r->enabled()); co_await WaitSeconds(0.5f); }
//   }
//   handle = StartRoutine(Blink(renderer));
//
// A routine is created suspended; StartRoutine runs its first step inside the call. Every wait
// suspends until a later phase: NextFrame and the time and predicate waits are resumed in the
// routine phase of a later frame, EndOfFrame in the end-of-frame phase (after drawing).
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace engine {

class RoutineScheduler;
class Component;

struct RoutineId {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;
    bool operator==(const RoutineId&) const = default;
};

class Routine {
  public:
    struct promise_type {
        RoutineScheduler* scheduler = nullptr;
        RoutineId id;
        void* slot = nullptr;  // the scheduler's bookkeeping for this routine

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        // Frames come from per-size free lists (RoutineFrames.cpp), so that routines started
        // every frame (note motions, hand-backs) allocate nothing once the lists are warm.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_)
                handle_.destroy();
            handle_ = o.handle_;
            o.handle_ = {};
        }
        return *this;
    }
    ~Routine() {
        if (handle_)
            handle_.destroy();
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;

    explicit operator bool() const { return static_cast<bool>(handle_); }
    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

    // co_await on a routine that has not been started runs it as a nested step of this one: it
    // starts at once on the same component, this routine resumes when it finishes, and stopping
    // this routine stops it too.
    struct NestedAwaiter;
    NestedAwaiter operator co_await() &&;

  private:
    Handle handle_{};
};

// A started routine. Copyable; it goes stale when the routine ends or is stopped.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    RoutineHandle(RoutineScheduler* s, RoutineId id) : scheduler_(s), id_(id) {}

    // True while the routine exists (started, not yet finished or stopped).
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    RoutineId id() const { return id_; }
    RoutineScheduler* scheduler() const { return scheduler_; }

    // co_await handle: resume when that routine finishes; never, if it is stopped instead.
    struct Awaiter {
        RoutineScheduler* scheduler;
        RoutineId target;
        bool await_ready() const noexcept;
        void await_suspend(Routine::Handle h);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return {scheduler_, id_}; }

  private:
    RoutineScheduler* scheduler_ = nullptr;
    RoutineId id_;
};

// --- Waits -------------------------------------------------------------------------------------

enum class RoutineWait : uint8_t { None, NextFrame, EndOfFrame, Scaled, Real, Predicate, Routine };

namespace detail {
void SuspendOn(Routine::Handle h, RoutineWait kind, double seconds);
void SuspendOnPredicate(Routine::Handle h, std::function<bool()> predicate);
}  // namespace detail

// Resume in the routine phase of the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::SuspendOn(h, RoutineWait::NextFrame, 0); }
    void await_resume() const noexcept {}
};

// Resume at the end of this frame, after drawing (or of the next frame when already there).
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendOn(h, RoutineWait::EndOfFrame, 0);
    }
    void await_resume() const noexcept {}
};

// Resume in the first frame whose scaled game time has advanced by at least the given seconds.
// Time scale 0 freezes it.
struct WaitSeconds {
    float seconds;
    explicit WaitSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendOn(h, RoutineWait::Scaled, seconds);
    }
    void await_resume() const noexcept {}
};

// As WaitSeconds, on real (unscaled) time.
struct WaitRealSeconds {
    float seconds;
    explicit WaitRealSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendOn(h, RoutineWait::Real, seconds);
    }
    void await_resume() const noexcept {}
};

// Resume in the routine phase of the first later frame in which the predicate holds.
struct WaitUntil {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { detail::SuspendOnPredicate(h, std::move(predicate)); }
    void await_resume() const noexcept {}
};

struct Routine::NestedAwaiter {
    Routine child;
    RoutineId childId;
    bool await_ready() noexcept { return false; }
    bool await_suspend(Routine::Handle parent);
    void await_resume() const noexcept {}
};

inline Routine::NestedAwaiter Routine::operator co_await() && {
    return {std::move(*this), {}};
}

}  // namespace engine
