// The object pool: LIFO free lists per template and the timed hand-backs.
#include "play/PoolObjects.h"

#include "platform/fields.h"
#include "platform/log.h"
#include "platform/prefab.h"
#include "platform/time.h"

#include <algorithm>

namespace play {

// Recycles objects through one free list per template, keyed by the template's address. Instance
// takes the newest idle copy or makes one; each way of giving an object back ends in HandBack,
// which lists it and switches it off. The timed ways run as routines on this component and hold
// the object through a Ref while they wait. Awake must have registered this pool before Instance
// will serve anything.
GAME_REGISTER_COMPONENT(PoolObjects);

engine::FirstLiveInstance<PoolObjects> PoolObjects::use;

void PoolObjects::Awake() {
    // A second pool leaves here with hasTable_ still false, which makes its Instance refuse to
    // work.
    if (!use.Register(this)) {
        engine::Log::Warning("Only one instance of the PoolObjects script in a scene is allowed");
        return;
    }
    presentation::ObjectPool::use.Register(this);
    hasTable_ = true;
    poolsHash.clear();
    created_.clear();
}

PoolObjects::FreeList& PoolObjects::ListOf(engine::GameObject* templ) {
    return poolsHash[templ];
}

size_t PoolObjects::FreeCount(engine::GameObject* templ) const {
    auto it = poolsHash.find(templ);
    return it == poolsHash.end() ? 0 : it->second.size();
}

engine::GameObject* PoolObjects::Instance(engine::GameObject* templateNote) {
    if (!templateNote)
        return nullptr;
    if (!hasTable_) {
        engine::Log::Error("PoolObjects '{}' is not the scene's pool and must not be used",
                           gameObject()->name);
        return nullptr;
    }
    FreeList& list = ListOf(templateNote);
    // Entries whose object has gone are discarded on the way to a live one.
    while (!list.empty()) {
        engine::GameObject* obj = list.back().get();
        list.pop_back();
        if (!obj)
            continue;  // destroyed by someone else while idle
        // Only the position is restored. HandBack switched the object off and nothing here
        // switches it on, while a fresh copy keeps the template's active state.
        obj->transform()->SetPosition(templateNote->transform()->position());
        return obj;
    }
    size_t made = ++created_[templateNote];
    // Doubling avoids a reallocation for each new copy: at capacity 4, the fifth copy reserves 8.
    if (list.capacity() < made)
        list.reserve(std::max(made, 2 * list.capacity()));
    if (clone)
        return clone(*templateNote);
    return engine::Instantiate(templateNote);
}

void PoolObjects::HandBack(engine::GameObject* obj, engine::GameObject* templ) {
    if (!obj)
        return;
    // Must be the template the object was taken with, or Instance will not find it under that key.
    ListOf(templ).emplace_back(obj);
    obj->SetActive(false);
}

void PoolObjects::DestroyNow(engine::GameObject* obj, engine::GameObject* templ) {
    HandBack(obj, templ);
}

void PoolObjects::DestroyObject(engine::GameObject* obj, float second, engine::GameObject* templ) {
    StartRoutine(DestroyAfter(second, engine::Ref<engine::GameObject>(obj), templ));
}

void PoolObjects::DestroyObject(engine::GameObject* obj, float second, engine::GameObject* templ,
                                std::shared_ptr<const RateTime> rateTime) {
    StartRoutine(DestroyAfterFollowDeltaTime(second, engine::Ref<engine::GameObject>(obj), templ,
                                             std::move(rateTime)));
}

engine::Routine PoolObjects::DestroyAfter(float second, engine::Ref<engine::GameObject> obj,
                                          engine::GameObject* templateNote) {
    co_await engine::WaitSeconds(second);
    // The Ref yields null if the object was destroyed during the wait, and HandBack then does
    // nothing.
    HandBack(obj.get(), templateNote);
}

engine::Routine PoolObjects::DestroyAfterFollowDeltaTime(float second,
                                                         engine::Ref<engine::GameObject> obj,
                                                         engine::GameObject* templateNote,
                                                         std::shared_ptr<const RateTime> rateTime) {
    // Starting at 0.1 is kept: objects come back 0.1 s of play time early, which the note
    // hand-back delays already allow for.
    float time = 0.1f;
    // A delay of 1 ends once more than 0.9 s of play time has been added; one below 0.1 skips the
    // loop.
    while (time <= second) {
        co_await engine::NextFrame();
        // The rate is read anew each frame, so a pause begun during the wait takes effect; without
        // a rateTime, plain frame time counts.
        time += engine::Time::deltaTime() * (rateTime ? rateTime->rate : 1.0f);
    }
    HandBack(obj.get(), templateNote);
}

}  // namespace play
