// The session: what lives across the scenes of one run of the game (the player's choices, the
// request under way, where a screen returns to). One object of each part type, made on first
// use and gone with the session, so a new engine (a test's, a tool's) starts from a clean one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

class Session {
  public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The session's part of type T (default-constructed on first use). Each layer of the game
    // keeps its own part type, so game code names only its own and those below it.
    template <class T>
    T& Get() {
        auto it = parts_.find(std::type_index(typeid(T)));
        if (it == parts_.end())
            it = parts_.emplace(std::type_index(typeid(T)), std::make_shared<T>()).first;
        return *static_cast<T*>(it->second.get());
    }

    // Drops every part, then runs the reset hooks in the order they were added (the app puts
    // the statics the game keeps by design back there).
    void Reset() {
        parts_.clear();
        for (const std::function<void()>& hook : resetHooks_)
            hook();
    }
    void AddResetHook(std::function<void()> hook) { resetHooks_.push_back(std::move(hook)); }

  private:
    std::map<std::type_index, std::shared_ptr<void>> parts_;
    std::vector<std::function<void()>> resetHooks_;
};

}  // namespace engine
