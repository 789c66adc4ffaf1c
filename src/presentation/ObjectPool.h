// The shared pool of idle object copies as presentation reaches it: the play screen's pool
// implements it, and components here take their glyphs and effects from it through `use`.
#pragma once

#include "platform/scene.h"

namespace presentation {

class ObjectPool : public engine::Component {
  public:
    // The first live pool of the scene; the pool registers itself when it is created.
    static engine::FirstLiveInstance<ObjectPool> use;

    // A free copy of the template, moved to the template's world position, or a new clone of
    // it when none is free. Inactive when reused; the caller activates it.
    virtual engine::GameObject* Instance(engine::GameObject* templ) = 0;
    // Files the object under the template's free list at once and makes it inactive.
    virtual void DestroyNow(engine::GameObject* obj, engine::GameObject* templ) = 0;
};

}  // namespace presentation
