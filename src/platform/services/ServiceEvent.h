// An event of an outside service: handlers added by game code, raised by the service's
// implementation on the frame-loop thread (from what it drained off the main-thread queue).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace services {

template <class... Args>
class ServiceEvent {
  public:
    using Handler = std::function<void(Args...)>;
    using Id = uint64_t;

    // Handlers run in the order they were added. An empty handler is not added (returns 0).
    Id Add(Handler handler) {
        if (!handler)
            return 0;
        handlers_.push_back({++lastId_, std::make_shared<Handler>(std::move(handler))});
        return lastId_;
    }
    void Remove(Id id) {
        handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                       [id](const Entry& e) { return e.id == id; }),
                        handlers_.end());
    }
    void Clear() { handlers_.clear(); }
    size_t size() const { return handlers_.size(); }

    // Frame-loop thread only. A handler added or removed while the event is raised takes part
    // from the next raise on; a removed one still finishes its current call.
    void Raise(Args... args) const {
        std::vector<Entry> now = handlers_;
        for (const Entry& e : now) {
            if (std::any_of(handlers_.begin(), handlers_.end(),
                            [&](const Entry& live) { return live.id == e.id; }))
                (*e.handler)(args...);
        }
    }

  private:
    struct Entry {
        Id id;
        std::shared_ptr<const Handler> handler;
    };
    std::vector<Entry> handlers_;
    Id lastId_ = 0;
};

}  // namespace services
