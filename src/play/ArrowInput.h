// Per lane: held, and pressed down in this frame. The lane buttons feed it; the chart player
// and the judge poll it.
#pragma once

#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/scene.h"

#include <array>
#include <functional>
#include <limits>

namespace play {

class ArrowInput : public engine::Component {
  public:
    static engine::LatestInstance<ArrowInput> use;

    // The first step runs inside the call: the lane is held and just pressed at once.
    void TouchDown(int index);
    void TouchUp(int index);
    bool JustPressDown(int index) const { return Valid(index) && justPress[Lane(index)]; }
    bool Press(int index) const { return Valid(index) && pressed[Lane(index)]; }
    // When the lane's last press-down happened, in seconds of real time as the platform stamped
    // it; not a number when it came unstamped (or never came).
    double PressRealtime(int index) const {
        return Valid(index) ? pressTime_[Lane(index)] : std::numeric_limits<double>::quiet_NaN();
    }

    // Told of every press and release of a lane as it arrives (the play screen records them).
    std::function<void(int lane, bool down)> onTouch;

    template <class V>
    void fields(V& v) {
        v.Method("TouchDown", &ArrowInput::TouchDown);
        v.Method("TouchUp", &ArrowInput::TouchUp);
    }

  protected:
    void Awake() override;

  private:
    static bool Valid(int index) { return index >= 0 && index < 4; }
    static size_t Lane(int index) { return static_cast<size_t>(index); }
    engine::Routine TouchDownEnum(int i);

    std::array<bool, 4> justPress{};
    std::array<bool, 4> pressed{};
    std::array<double, 4> pressTime_{kNoTime, kNoTime, kNoTime, kNoTime};
    static constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace play
