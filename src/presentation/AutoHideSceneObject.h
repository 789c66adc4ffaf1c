// Shows its object and hides it again a set time after the last showing (judgement pop-ups).
#pragma once

#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/scene.h"

namespace presentation {

class AutoHideSceneObject : public engine::Component {
  public:
    ~AutoHideSceneObject() override;

    template <class V>
    void fields(V& v) {
        v.Method("ActiveObject", &AutoHideSceneObject::ActiveObject);
    }

    // Shows the object now and hides it hideTime seconds of game time after this call; a hide
    // still pending from an earlier call is cancelled.
    void ActiveObject(float hideTime);
    engine::Routine AutoHideEnum(float time);
};

}  // namespace presentation
