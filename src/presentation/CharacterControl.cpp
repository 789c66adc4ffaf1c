// The opponent's loader and both characters' animation states.
#include "presentation/CharacterControl.h"

#include "presentation/CharacterLoadConfig.h"

#include "platform/log.h"
#include "platform/prefab.h"
#include "platform/resources.h"
#include "platform/time.h"

#include <algorithm>

namespace presentation {

// Turns play events into named animation states for two characters: one cloned from a template by
// LoadCharacter, one driven through the animator its component holds. LoadCharacter swaps
// `animator` for the clone's and binds the clone's animation events to the handlers here, which
// reorder or hide the parts in `transforms` and `sortings`. Apart from the trigger in
// MukbangControl::Happy, state changes go through PlayState, which does nothing while there is no
// animator. LaneState and SetOrder are shared, so a lane key or an order event means the same for
// both characters.
GAME_REGISTER_COMPONENT(CharacterControl);
GAME_REGISTER_COMPONENT(MukbangControl);
GAME_REGISTER_COMPONENT(CharacterLoadConfig);

CharacterControl::~CharacterControl() = default;
MukbangControl::~MukbangControl() = default;
CharacterLoadConfig::~CharacterLoadConfig() = default;

// The clamp covers both ends: -2 gives "left", 2 gives "up" and 7 gives "right".
std::string_view LaneState(int key) {
    // A negative key has no lane; it is shown as the first rather than read out of bounds.
    return kLaneStates[static_cast<size_t>(std::clamp(key, 0, 3))];
}

namespace {

void SetOrder(std::vector<engine::Ref<engine::SortingGroup>>& sortings,
              const engine::AnimationEvent& e) {
    // Checked before the cast to size_t, which would turn a negative index into a huge one. With
    // three groups 0 to 2 pass; 3 or -1 is logged and changes no order.
    if (e.intParameter < 0 || e.intParameter >= static_cast<int>(sortings.size())) {
        engine::Log::Warning("OrderLayer event: no sorting group {} (of {})", e.intParameter,
                             sortings.size());
        return;
    }
    if (engine::SortingGroup* g = sortings[static_cast<size_t>(e.intParameter)].get())
        g->sortingOrder = static_cast<int>(e.floatParameter);  // truncates towards zero
}

}  // namespace

// --- CharacterControl ---------------------------------------------------------------------------

bool CharacterControl::LoadCharacter(const std::string& character) {
    // The previous character goes first, so a retry never stacks two. Deactivated now because
    // destruction waits for the end of the frame, and the old one must not show meanwhile.
    engine::GameObject* old = clone_.get();
    // Before the first load `clone_` is empty, but `animator` may already point at a character set
    // in the scene, which then has to go. The comparison keeps the component from destroying its
    // own object.
    if (!old && animator && animator->gameObject() != gameObject())
        old = animator->gameObject();
    if (old) {
        old->SetActive(false);
        engine::Destroy(old);
    }
    // Cleared before the load, so an early return below leaves no character and later state calls
    // find no animator.
    clone_.Reset();
    animator.Reset();

    // The character folder layout: chars/<name>/<name> is the template.
    const std::string path = "chars/" + character + "/" + character;
    std::shared_ptr<engine::Prefab> templ = engine::Resources::Load<engine::Prefab>(path);
    if (!templ) {
        engine::Log::Error("Character {}: no character template at {}", character, path);
        return false;
    }
    engine::GameObject* clone = templ->Instantiate(gameObject()->engine(), transform());
    if (!clone) {
        engine::Log::Error("Character {}: the template at {} could not be built", character, path);
        return false;
    }
    // Kept before the animator is looked up, so a clone without one is still found and removed by
    // the next load.
    clone_.Reset(clone);
    engine::Transform* t = clone->transform();
    // Scale and position are written in both branches, so the values the template's root carried
    // do not count.
    if (auto* config = clone->GetComponent<CharacterLoadConfig>()) {
        t->SetLocalScale(config->localScaleConfig);
        t->SetLocalPosition(config->localPositionConfig);
    } else {
        t->SetLocalScale({1, 1, 1});
        t->SetLocalPosition({0, 0, 0});
    }
    animator.Reset(clone->GetComponentInChildren<engine::Animator>(true));
    if (engine::Animator* a = animator.get()) {
        // The clone's animation events that drive the opponent's parts land here.
        a->BindEvent("OrderLayer", this, &CharacterControl::OrderLayer);
        a->BindEvent("Hide", this, &CharacterControl::Hide);
        a->BindEvent("ResetDefault", this, &CharacterControl::ResetDefault);
    } else {
        // Such a clone still counts as loaded: it stays in place and the method returns true.
        engine::Log::Warning("Character {}: the template at {} has no animator", character, path);
    }
    return true;
}

// The part stays inactive until ResetDefault turns it on again; an empty entry within range is
// skipped without a log line.
void CharacterControl::Hide(int i) {
    if (i < 0 || i >= static_cast<int>(transforms.size())) {
        engine::Log::Warning("CharacterControl.Hide: no part {} (of {})", i, transforms.size());
        return;
    }
    if (engine::Transform* t = transforms[static_cast<size_t>(i)].get())
        t->gameObject()->SetActive(false);
}

void CharacterControl::OrderLayer(const engine::AnimationEvent& e) {
    SetOrder(sortings, e);
}

// Restores list order, undoing both OrderLayer and Hide: group k gets k + 1, so three groups get
// 1, 2 and 3. The two lists are separate, hence the size check before `transforms` is read.
void CharacterControl::ResetDefault() {
    for (size_t k = 0; k < sortings.size(); ++k) {
        if (engine::SortingGroup* g = sortings[k].get())
            g->sortingOrder = static_cast<int>(k) + 1;
        if (k < transforms.size()) {
            if (engine::Transform* t = transforms[k].get())
                t->gameObject()->SetActive(true);
        }
    }
}

void CharacterControl::PlayState(std::string_view state, int layer) {
    if (engine::Animator* a = animator.get())
        a->Play(state, layer);
}

void CharacterControl::Dance(int key) {
    PlayState(LaneState(key));
}
void CharacterControl::Eat() {
    PlayState("eat");
}
void CharacterControl::Miss() {
    PlayState("miss");
}
void CharacterControl::Wait() {
    PlayState("eat");
}
void CharacterControl::Idle() {
    PlayState("idle");
}
void CharacterControl::Happy() {
    PlayState("happy");
}

// The animator is looked up after the wait, so if LoadCharacter has run meanwhile, the new
// character goes idle.
engine::Routine CharacterControl::idleDelay(float dtime) {
    co_await engine::WaitSeconds(dtime);
    PlayState("idle", 0);
}

// --- MukbangControl -----------------------------------------------------------------------------

void MukbangControl::Awake() {
    // Only OrderLayer is bound, since Hide and ResetDefault are empty for this character. An
    // animator assigned after this point would not get the handler.
    if (engine::Animator* a = animator.get())
        a->BindEvent("OrderLayer", this, &MukbangControl::OrderLayer);
}

void MukbangControl::PlayState(std::string_view state) {
    if (engine::Animator* a = animator.get())
        a->Play(state);
}

void MukbangControl::Dance(int key) {
    PlayState(LaneState(key));
}
void MukbangControl::Miss() {
    PlayState("miss");
}
void MukbangControl::Wait() {
    PlayState("idle");
}
void MukbangControl::Idle() {
    PlayState("idle");
}
void MukbangControl::Happy() {
    if (engine::Animator* a = animator.get())
        a->SetTrigger("idle");
}

void MukbangControl::OrderLayer(const engine::AnimationEvent& e) {
    SetOrder(sortings, e);
}

engine::Routine MukbangControl::idleDelay(float dtime) {
    co_await engine::WaitSeconds(dtime);
    PlayState("idle");
}

}  // namespace presentation
