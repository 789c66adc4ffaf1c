// Every live instance of a drawing component, so that the backend finds renderers without
// walking the scene or casting components. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

namespace detail {
// One counter for every listed class, so serials never collide between sprites and particles.
inline uint32_t NextInstanceSerial() {
    static uint32_t next = 0;
    return ++next;
}
}  // namespace detail

// A member named `instances_` of the class it lists (which befriends InstanceList<T>):
// constructing joins the list, destroying leaves it (swap removal, so the list order is not
// creation order; `serial` keeps that).
template <class T>
class InstanceList {
  public:
    explicit InstanceList(T* self) : self_(self), serial_(detail::NextInstanceSerial()) {
        index_ = All().size();
        All().push_back(self_);
    }
    ~InstanceList() {
        auto& all = All();
        all[index_] = all.back();
        all[index_]->instances_.index_ = index_;
        all.pop_back();
    }
    InstanceList(const InstanceList&) = delete;
    InstanceList& operator=(const InstanceList&) = delete;

    static std::vector<T*>& All() {
        static std::vector<T*> all;
        return all;
    }
    // Creation order, for a stable draw order among equals.
    uint32_t serial() const { return serial_; }

  private:
    T* self_;
    size_t index_;
    uint32_t serial_;
};

}  // namespace engine
