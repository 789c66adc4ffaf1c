// Lane input state and its one-frame just-pressed window.
#include "play/ArrowInput.h"

#include "platform/input.h"

namespace play {

GAME_REGISTER_COMPONENT(ArrowInput);

engine::LatestInstance<ArrowInput> ArrowInput::use;

void ArrowInput::Awake() {
    use.Register(this);
}

void ArrowInput::TouchDown(int index) {
    if (!Valid(index))
        return;
    pressTime_[Lane(index)] = gameObject()->engine().input().deliveringTime();
    StartRoutine(TouchDownEnum(index));
    if (onTouch)
        onTouch(index, true);
}

void ArrowInput::TouchUp(int index) {
    if (!Valid(index))
        return;
    pressed[Lane(index)] = false;
    if (onTouch)
        onTouch(index, false);
}

engine::Routine ArrowInput::TouchDownEnum(int i) {
    justPress[Lane(i)] = true;
    pressed[Lane(i)] = true;
    // Cleared after drawing, so the judge of this frame sees the press exactly once.
    co_await engine::EndOfFrame();
    justPress[Lane(i)] = false;
}

}  // namespace play
