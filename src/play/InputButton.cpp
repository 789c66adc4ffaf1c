// Lane button events.
#include "play/InputButton.h"

#include "play/LanePlayers.h"
#include "play/SceneProcess.h"

namespace play {

GAME_REGISTER_COMPONENT(InputButton);

namespace {

// While a replay plays back the lanes take its presses only: a finger or a key would change it.
bool Refused(engine::Engine& engine, const engine::PointerEventData& e) {
    return SceneProcess::ReplayUnderWay(engine) &&
           (e.pointerId < LanePresser::kFirstPointerId ||
            e.pointerId >= LanePresser::kFirstPointerId + 4);
}

}  // namespace

void InputButton::OnPointerDown(const engine::PointerEventData& e) {
    if (Refused(gameObject()->engine(), e))
        return;
    for (const engine::MethodCall& call : onDown)
        call.Invoke();
}

void InputButton::OnPointerUp(const engine::PointerEventData& e) {
    if (Refused(gameObject()->engine(), e))
        return;
    for (const engine::MethodCall& call : onUp)
        call.Invoke();
}

}  // namespace play
