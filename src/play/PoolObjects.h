// Idle copies of template objects kept for reuse: notes, tails, hit effects, glyphs, cells.
// Objects are taken with Instance and handed back at once, after scaled seconds, or after
// play time that stands still while the chart player is paused. The pool never destroys them.
#pragma once

#include "play/RateTime.h"
#include "presentation/ObjectPool.h"

#include "platform/routine.h"
#include "platform/scene.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace play {

// Presentation's glyphs and effects reach it as presentation::ObjectPool::use.
class PoolObjects : public presentation::ObjectPool {
  public:
    static engine::FirstLiveInstance<PoolObjects> use;

    // Makes a copy of a template (keeping its position and active state); the engine's
    // Instantiate when unset. A scene whose components are not all serializable yet sets its own.
    std::function<engine::GameObject*(engine::GameObject& templ)> clone;

    engine::GameObject* Instance(engine::GameObject* templateNote) override;
    void DestroyObject(engine::GameObject* obj, float second, engine::GameObject* templ);
    void DestroyObject(engine::GameObject* obj, float second, engine::GameObject* templ,
                       std::shared_ptr<const RateTime> rateTime);
    void DestroyNow(engine::GameObject* obj, engine::GameObject* templ) override;

    // Free objects kept for a template (for tests and measurements).
    size_t FreeCount(engine::GameObject* templ) const;

  protected:
    void Awake() override;

  private:
    using FreeList = std::vector<engine::Ref<engine::GameObject>>;
    FreeList& ListOf(engine::GameObject* templ);
    void HandBack(engine::GameObject* obj, engine::GameObject* templ);
    engine::Routine DestroyAfter(float second, engine::Ref<engine::GameObject> obj,
                                 engine::GameObject* templateNote);
    engine::Routine DestroyAfterFollowDeltaTime(float second, engine::Ref<engine::GameObject> obj,
                                                engine::GameObject* templateNote,
                                                std::shared_ptr<const RateTime> rateTime);

    bool hasTable_ = false;
    std::unordered_map<engine::GameObject*, FreeList> poolsHash;
    // Objects cloned per template: a free list can hold all of them without growing, so handing
    // back allocates nothing (only cloning, when the pool is not yet warm, does).
    std::unordered_map<engine::GameObject*, size_t> created_;
};

}  // namespace play
