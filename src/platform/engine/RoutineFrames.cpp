// Routine frames: recycled through per-size free lists on the thread that runs routines, so
// that routines started every frame allocate nothing once warm. Sanitizer builds take every
// frame from the heap, so that a use after the end of a routine is still caught.
#include "platform/engine/Routine.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define GAME_ROUTINE_FRAMES_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAME_ROUTINE_FRAMES_FROM_HEAP 1
#endif
#endif

namespace engine {
namespace {

#ifndef GAME_ROUTINE_FRAMES_FROM_HEAP
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 32;  // frames up to 2 KiB are kept; larger ones are not

struct FreeFrame {
    FreeFrame* next;
};

struct FrameLists {
    FreeFrame* heads[kClasses] = {};
    ~FrameLists() {
        for (FreeFrame*& head : heads) {
            while (head) {
                FreeFrame* next = head->next;
                ::operator delete(head);
                head = next;
            }
        }
    }
};

thread_local FrameLists lists;

std::size_t ClassOf(std::size_t size) {
    return (size + kGranule - 1) / kGranule;  // 1-based; 0 for size 0
}
#endif

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
#ifndef GAME_ROUTINE_FRAMES_FROM_HEAP
    std::size_t c = ClassOf(size);
    if (c >= 1 && c <= kClasses) {
        FreeFrame*& head = lists.heads[c - 1];
        if (head) {
            FreeFrame* frame = head;
            head = frame->next;
            return frame;
        }
        return ::operator new(c* kGranule);
    }
#endif
    return ::operator new(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
#ifndef GAME_ROUTINE_FRAMES_FROM_HEAP
    std::size_t c = ClassOf(size);
    if (frame && c >= 1 && c <= kClasses) {
        auto* f = static_cast<FreeFrame*>(frame);
        f->next = lists.heads[c - 1];
        lists.heads[c - 1] = f;
        return;
    }
#else
    (void)size;
#endif
    ::operator delete(frame);
}

}  // namespace engine
