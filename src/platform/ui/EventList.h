// Listeners a UI element calls when something happens to it (a button went down, was clicked).
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace engine {

class EventList {
  public:
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    bool empty() const { return listeners_.empty(); }
    // A listener may add others; they are called from the next invocation on.
    void Invoke() const {
        for (size_t i = 0, n = listeners_.size(); i < n; ++i)
            listeners_[i]();
    }

  private:
    std::vector<std::function<void()>> listeners_;
};

}  // namespace engine
