// The health bar: the opponent's part of the bar shrinks as the player's health rises, the two
// icons sit on the boundary and pulse with the half-beat ticks.
#pragma once

#include "platform/render.h"

#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/scene.h"

namespace play {

class Heath : public engine::Component {
  public:
    float min = -5;
    float max = 5;
    // The opponent's part of the bar while it fills the bar in a run that goes on empty (a
    // practice run): the player sees the bar is out and the song is not.
    engine::Color keepsGoingColor{1, 0.72f, 0.2f, 1};
    engine::Ref<engine::SpriteRenderer> bf_spriteRenderer;
    engine::Ref<engine::SpriteRenderer> dad_spriteRenderer;
    engine::Ref<engine::SpriteRenderer> heath;  // full width 1 in its parent's space
    engine::Ref<engine::Transform> icons;

    template <class V>
    void fields(V& v) {
        v("min", min);
        v("max", max);
        v("keepsGoingColor", keepsGoingColor);
        v("bf_spriteRenderer", bf_spriteRenderer);
        v("dad_spriteRenderer", dad_spriteRenderer);
        v("heath", heath);
        v("icons", icons);
    }

    void SetHealth(float _value);
    // Whether an empty bar is shown as one the song goes on with (in keepsGoingColor).
    void SetKeepsGoing(bool on);
    // The bar is empty and shown so.
    bool showsKeepsGoing() const { return keepsGoing_ && IsEmpty(); }
    bool IsEmpty() const { return value <= min; }
    float Value() const { return value; }
    void updateUI();
    void Beat(bool inOut);
    void Zoom(float zoom);

  private:
    engine::Routine CamZoom(float zoom);

    float value = 0;
    bool keepsGoing_ = false;
    bool colorKept_ = false;
    engine::Color normalColor_{1, 1, 1, 1};
    engine::RoutineHandle oldZoom;
};

}  // namespace play
