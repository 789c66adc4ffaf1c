// When an offscreen run saves its picture: at a frame number, or at a moment a player would
// recognise (the play screen busy, the result panel, a house ad), so the README's pictures and
// anyone checking a screen get the same scene whatever the chart's timing.
#pragma once

#include <cstdint>
#include <string>

namespace engine {
class Engine;
}

namespace automation {

enum class ShotMoment {
    Frame,   // frame --frame, whatever shows
    Busy,    // the play screen with a hold note coming down, a judgement pop-up and a combo
    Result,  // the win or loss panel, settled, with no ad over it
    Ad,      // a house ad, a while after it opened
};

// "frame", "busy", "result", "ad" (the setting's choices); Frame for anything else.
ShotMoment ShotMomentFromName(const std::string& name);
const char* ShotMomentName(ShotMoment moment);

// Watches the run frame by frame for its moment.
class ShotMomentWatch {
  public:
    // A second at 60 frames: the win panel's stars have counted in and its list has slid in.
    static constexpr int kResultSettleFrames = 60;
    // An ad's first second and a half: a video's countdown is under way, an interstitial's close
    // button not yet shown.
    static constexpr int kAdOpenFrames = 90;

    ShotMomentWatch(ShotMoment moment, int64_t notBefore)
        : moment_(moment), notBefore_(notBefore) {}

    // Called after each frame `frame` has run, with whether the result panel shows. True once
    // the next frame is the one to save. `closeAds`: close an ad over the result once it can be
    // closed, as a player would (off when something else, the menu flow, does that).
    bool Reached(engine::Engine& engine, int64_t frame, bool resultShown, bool closeAds);
    // Why the moment cannot come any more (the song ended before the play screen was busy);
    // empty while it still can.
    const std::string& missed() const { return missed_; }

  private:
    ShotMoment moment_;
    int64_t notBefore_;
    int64_t since_ = -1;  // the frame the moment's condition started to hold
    std::string missed_;
};

}  // namespace automation
