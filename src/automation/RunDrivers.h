// The drivers of the game's runs that no player plays, or that a tool follows: the headless
// run's ends and limits, the window's --run-lines and --quit-after-result, the offscreen run
// that saves its picture at a frame or a moment, each with the menu flow or the soak the options
// ask for and the JSON line of every state change and result.
#pragma once

#include "app/Game.h"

#include <memory>

namespace automation {

// The driver for the game's mode and options; null when a player plays it and nothing watches.
std::unique_ptr<app::GameDriver> MakeRunDriver(const app::Game& game);

}  // namespace automation
