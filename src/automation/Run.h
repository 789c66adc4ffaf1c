// The game program's runs on the desktop: the game object with the driver its options ask for,
// stepped by the host loop of its mode (the paced window, the offscreen frames, the headless
// frames that SIGINT and SIGTERM end).
#pragma once

#include "app/PlayRun.h"

#include <iosfwd>

namespace automation {

// Plays until the window closes or, headless, until the result (or the frame limit, or SIGINT or
// SIGTERM, which end a headless run after its frame as closing the window does). Returns the
// exit status: 0; 1 when the play scene cannot be built or the window cannot open; 2 when the
// song cannot be played or a touch file is refused. Each failure writes one line to `err` (the
// window shows it too until the player leaves). JSON lines go to `out` when headless, or in the
// window with `runLines`.
int RunPlay(const app::PlayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace automation
