// An executor that runs every handler of the session while holding the session's lock, so that the
// frame-loop thread may, when the lock is free, do a piece of session work itself (writing an
// emit to the socket) instead of waking the I/O thread for it.
#pragma once

#include <boost/asio/execution.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/require.hpp>

#include <mutex>
#include <type_traits>
#include <utility>

namespace socketio::detail {

// Recursive: the I/O context may run a handler inline from inside another one on the same thread.
using SessionLock = std::recursive_mutex;

template <class Inner>
class LockingExecutor {
  public:
    LockingExecutor(Inner inner, SessionLock* lock) noexcept
        : inner_(std::move(inner)), lock_(lock) {}

    template <class F>
    void execute(F&& f) const {
        inner_.execute([lock = lock_, f = std::forward<F>(f)]() mutable {
            std::lock_guard guard(*lock);
            std::move(f)();
        });
    }

    // Everything else (the context, blocking, work tracking, allocators) is the inner
    // executor's.
    template <class Property>
    auto query(const Property& p) const
        noexcept(noexcept(boost::asio::query(std::declval<const Inner&>(), p)))
            -> decltype(boost::asio::query(std::declval<const Inner&>(), p)) {
        return boost::asio::query(inner_, p);
    }

    template <class Property>
    auto require(const Property& p) const -> LockingExecutor<
        std::decay_t<decltype(boost::asio::require(std::declval<const Inner&>(), p))>> {
        return {boost::asio::require(inner_, p), lock_};
    }

    friend bool operator==(const LockingExecutor& a, const LockingExecutor& b) noexcept {
        return a.inner_ == b.inner_ && a.lock_ == b.lock_;
    }
    friend bool operator!=(const LockingExecutor& a, const LockingExecutor& b) noexcept {
        return !(a == b);
    }

  private:
    template <class>
    friend class LockingExecutor;

    Inner inner_;
    SessionLock* lock_;
};

}  // namespace socketio::detail
