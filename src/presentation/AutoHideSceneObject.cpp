// The timed pop-up.
#include "presentation/AutoHideSceneObject.h"

namespace presentation {

GAME_REGISTER_COMPONENT(AutoHideSceneObject);

AutoHideSceneObject::~AutoHideSceneObject() = default;

void AutoHideSceneObject::ActiveObject(float hideTime) {
    // Active first: a routine cannot start on an inactive object.
    gameObject()->SetActive(true);
    StopAllRoutines();
    StartRoutine(AutoHideEnum(hideTime));
}

engine::Routine AutoHideSceneObject::AutoHideEnum(float time) {
    co_await engine::WaitSeconds(time);
    gameObject()->SetActive(false);
}

}  // namespace presentation
