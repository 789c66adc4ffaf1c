// The two characters of the play screen. CharacterControl drives the opponent, whose template it
// loads per song; MukbangControl drives the player's eating-show figure, which is part of the
// scene. Both turn game events into animation states: one per lane when a note is sung or hit,
// idle on the full beat, a miss state.
#pragma once

#include "platform/animation.h"
#include "platform/fields.h"
#include "platform/render.h"
#include "platform/routine.h"
#include "platform/scene.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace presentation {

// The lane states, left to right; a key past the last lane plays the last.
inline constexpr std::array<std::string_view, 4> kLaneStates{"left", "down", "up", "right"};
std::string_view LaneState(int key);

class CharacterControl : public engine::Component {
  public:
    ~CharacterControl() override;

    // Scene settings. `transforms` holds at least as many entries as `sortings`.
    std::vector<engine::Ref<engine::Transform>> transforms;
    std::vector<engine::Ref<engine::SortingGroup>> sortings;
    // The controller of the character shown now; replaced by LoadCharacter.
    engine::Ref<engine::Animator> animator;

    template <class V>
    void fields(V& v) {
        v("transforms", transforms);
        v("sortings", sortings);
        v("animator", animator);
        v.Method("LoadCharacter", &CharacterControl::LoadCharacter);
        v.Method("Hide", &CharacterControl::Hide);
        v.Method("ResetDefault", &CharacterControl::ResetDefault);
        v.Method("Dance", &CharacterControl::Dance);
        v.Method("Eat", &CharacterControl::Eat);
        v.Method("Miss", &CharacterControl::Miss);
        v.Method("Die", &CharacterControl::Die);
        v.Method("Wait", &CharacterControl::Wait);
        v.Method("Idle", &CharacterControl::Idle);
        v.Method("Happy", &CharacterControl::Happy);
    }

    // Replaces the shown character with a clone of chars/<character>/<character>. False, with
    // the missing path in the log, when there is no such template; nothing is shown then.
    bool LoadCharacter(const std::string& character);
    void Hide(int i);
    // Sets the order of the sorting group at the event's int to its float, truncated.
    void OrderLayer(const engine::AnimationEvent& e);
    void ResetDefault();
    // The lane state of a note's key.
    void Dance(int key);
    void Eat();
    void Miss();
    void Die() {}
    void Wait();
    void Idle();
    void Happy();
    // Waits dtime seconds of game time, then plays "idle" on layer 0.
    engine::Routine idleDelay(float dtime);

    // The clone made by the last LoadCharacter (null before the first, or after a failed one).
    engine::GameObject* character() const { return clone_.get(); }

  private:
    void PlayState(std::string_view state, int layer = -1);

    engine::Ref<engine::GameObject> clone_;
};

class MukbangControl : public engine::Component {
  public:
    ~MukbangControl() override;

    std::vector<engine::Ref<engine::SortingGroup>> sortings;
    engine::Ref<engine::Animator> animator;

    template <class V>
    void fields(V& v) {
        v("sortings", sortings);
        v("animator", animator);
        v.Method("Dance", &MukbangControl::Dance);
        v.Method("Miss", &MukbangControl::Miss);
        v.Method("Wait", &MukbangControl::Wait);
        v.Method("Idle", &MukbangControl::Idle);
        v.Method("Happy", &MukbangControl::Happy);
        v.Method("Hide", &MukbangControl::Hide);
        v.Method("ResetDefault", &MukbangControl::ResetDefault);
        v.Method("LoadFoods", &MukbangControl::LoadFoods);
        v.Method("Eat", &MukbangControl::Eat);
        v.Method("Die", &MukbangControl::Die);
    }

    void Dance(int key);
    void Miss();
    void Wait();
    void Idle();
    // Hands "idle" to the controller's own transitions instead of playing it.
    void Happy();
    void OrderLayer(const engine::AnimationEvent& e);
    engine::Routine idleDelay(float dtime);
    // The figure is part of the scene: these exist so both characters are driven alike.
    void Hide(int) {}
    void ResetDefault() {}
    void LoadFoods() {}
    void Eat() {}
    void Die() {}

  protected:
    void Awake() override;

  private:
    void PlayState(std::string_view state);
};

}  // namespace presentation
