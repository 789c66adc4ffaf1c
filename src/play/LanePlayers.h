// Lane presses that no finger makes: Autoplay presses every player note of the song at its time
// (as late as the input offset says presses arrive) and holds each long note until its last
// scoring step has counted; ScriptedLanes plays a list of presses, releases, pauses and resumes
// at song-clock times or frames. Both press the lane buttons with pointer events delivered in the
// frame's event phase, as fingers and keys do, so the judge sees them exactly as it would see a
// player's.
#pragma once

#include "platform/fields.h"
#include "platform/scene.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace play {

// The lane buttons of the scene, found by the lane their pointer-down binds (TouchDown(lane)).
std::array<engine::Ref<engine::GameObject>, 4> FindLaneButtons(const engine::Engine& engine);

class LanePresser : public engine::Component {
  public:
    ~LanePresser() override;

    // The lane buttons; found in the scene when left empty.
    std::array<engine::Ref<engine::GameObject>, 4> lanes;

    // Plays a replay back: while the play screen plays one, only such a presser presses, and each
    // of its presses is presented to the judge at the clock it was recorded at.
    bool forReplay = false;

    // Pointer ids of the lanes, clear of the mouse's and the fingers'.
    static constexpr int kFirstPointerId = 1000;

    // Presses and releases sent so far.
    int64_t downs() const { return downs_; }
    int64_t ups() const { return ups_; }

  protected:
    void Awake() override;
    void OnDestroy() override;

    // Runs after the frame's time advance, before its pointer events: `judgeClock` is the song
    // clock the chart player will judge with in this frame, `lastClock` the one it judged with.
    virtual void Step(float lastClock, float judgeClock) = 0;
    // `atClock`: the song-clock time the press happens at, stamped on its event as a platform
    // stamps a finger's (not a number: unstamped). Only judging at a press's own time reads it.
    void Press(int lane, bool down, float atClock = std::numeric_limits<float>::quiet_NaN());
    bool held(int lane) const { return held_[static_cast<size_t>(lane)]; }

  private:
    uint64_t hook_ = 0;
    float judgeClock_ = 0;
    float clockSpeed_ = 0;  // song-clock ms per real second in this frame
    std::array<bool, 4> held_{};
    int64_t downs_ = 0;
    int64_t ups_ = 0;
};

class Autoplay : public LanePresser {
  public:
    ~Autoplay() override;

  protected:
    void Step(float lastClock, float judgeClock) override;

  private:
    size_t next_ = 0;
    const void* notes_ = nullptr;  // the note list being played; another one starts over
    float lastJudge_ = 0;
    std::array<float, 4> releaseAt_{};
};

class ScriptedLanes : public LanePresser {
  public:
    ~ScriptedLanes() override;

    struct Action {
        enum class Kind { Down, Up, Pause, Resume };
        Kind kind = Kind::Down;
        bool byFrame = false;
        int64_t frame = 0;  // when byFrame: delivered in this frame's event phase
        double ms = 0;      // else: in the first frame whose judging sees the clock at or past it
        int lane = 0;
    };
    // In the order they were written; each runs once.
    std::vector<Action> actions;

  protected:
    void Step(float lastClock, float judgeClock) override;

  private:
    std::vector<bool> done_;
};

}  // namespace play
