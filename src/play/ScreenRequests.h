// Typed requests that open a screen with what it needs: the play screen on a song, at a
// difficulty, as an ordinary run, a practice run at a rate or a replay played back, and where its
// menu button returns to; the calibration screen and where it returns to.
#pragma once

#include "catalogue/MenuSong.h"
#include "play/Replay.h"
#include "play/Screens.h"

#include "platform/scene.h"

#include <memory>
#include <optional>

namespace play {

struct PlayRequest {
    enum class Mode {
        Normal,    // an ordinary run
        Practice,  // at `rate`, storing nothing
        Replay,    // `replay` played back through the lanes
    };
    // The song and its difficulty (the catalogue's record, or one made for a folder).
    std::shared_ptr<const catalogue::MenuSong> song;
    Mode mode = Mode::Normal;
    float rate = 1.0f;
    std::optional<Replay> replay;
    // Where the panels' menu button goes.
    Screen returnTo = Screen::Menu;

    // The song as the player's standing choice has it: a practice run while one is chosen (the
    // choice is kept until another, so a retry or the next song practises too).
    static PlayRequest ForSong(engine::Engine& engine,
                               std::shared_ptr<const catalogue::MenuSong> song);
};

struct CalibrationRequest {
    Screen returnTo = Screen::Menu;
};

// Makes the request the next play screen's: the selected song, the practice choice, the replay
// its first song start plays back, where it returns to. False (nothing changes) for a practice
// rate the game does not offer.
bool Prepare(engine::Engine& engine, PlayRequest request);
// Prepare, then the play screen opens at the end of the frame.
bool Open(engine::Engine& engine, PlayRequest request);
void Open(engine::Engine& engine, const CalibrationRequest& request);

}  // namespace play
