// The play screen's part of the session (engine::Session): the practice choice, the replay the
// next song start plays back and whether one is under way, and where the calibration screen
// returns to, and where the play screen returns to. Reached through the engine the caller's objects
// live in.
#pragma once

#include "play/Replay.h"
#include "play/Screens.h"

#include "platform/scene.h"

#include <optional>

namespace play {

struct PlaySession {
    // Whether the next song starts are practice runs, and at what rate.
    bool practice = false;
    float practiceRate = 1.0f;
    // The replay the play screen's next song start plays back (taken by it).
    std::optional<Replay> chosenReplay;
    // A replay is playing back: the lanes take its presses only.
    bool replayUnderWay = false;
    // Where Keep and Discard of the calibration screen go next (used once).
    Screen calibrationReturn = Screen::Menu;
    // Where the play screen's menu button goes (its request's).
    Screen playReturn = Screen::Menu;

    static PlaySession& Of(engine::Engine& engine) { return engine.session().Get<PlaySession>(); }
};

}  // namespace play
