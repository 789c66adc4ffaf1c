// A bounded single-producer, single-consumer queue of trivially copyable items, lock-free and
// allocation-free after construction: the main thread's commands to the audio callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

template <class T>
class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    // Capacity is rounded up to a power of two.
    explicit SpscQueue(uint32_t capacity) {
        uint32_t c = 1;
        while (c < capacity) {
            c <<= 1;
        }
        items_.resize(c);
        mask_ = c - 1;
    }

    // Producer. False when full.
    bool Push(const T& item) {
        uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) > mask_) {
            return false;
        }
        items_[tail & mask_] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer. False when empty.
    bool Pop(T& item) {
        uint32_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) {
            return false;
        }
        item = items_[head & mask_];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

  private:
    std::vector<T> items_;
    uint32_t mask_ = 0;
    alignas(64) std::atomic<uint32_t> head_{0};
    alignas(64) std::atomic<uint32_t> tail_{0};
};

}  // namespace engine
