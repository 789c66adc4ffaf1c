// The player's timing choices beyond the rules of play. At their defaults (all zero or off) the
// judge, the song clock and the notes' motion are exactly what the rules make of them.
#pragma once

namespace play {

struct TimingOptions {
    // Milliseconds the player's presses arrive late (the device's input and audio lag, the
    // player's habit): presses and misses are judged against the song clock this much earlier.
    float inputOffset = 0;
    // Milliseconds the screen lags the sound: notes are drawn this much further along their way.
    float visualOffset = 0;
    // Judge a press at the moment its event was stamped instead of at the frame that sees it.
    bool judgeAtPressTime = false;
    // Keep easing the song clock back onto the instrumental whenever they drift apart.
    bool clockResync = false;

    // The values in the settings (inputOffset, visualOffset, judgeAtPressTime, clockResync).
    static TimingOptions FromSettings();
};

// The continuous resynchronisation: engaged once the clock is this far from the instrumental,
// it trims the clock's speed by drift ÷ kResyncHorizonMs, at most kResyncMaxTrim either way (so
// the clock never runs backwards), and lets go once the drift is under kResyncReleaseMs.
inline constexpr float kResyncEngageMs = 1.0f;
inline constexpr float kResyncReleaseMs = 0.1f;
inline constexpr float kResyncHorizonMs = 250.0f;
inline constexpr float kResyncMaxTrim = 0.02f;

}  // namespace play
