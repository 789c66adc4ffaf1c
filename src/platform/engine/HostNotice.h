// A line the game's host has for the player (the browser page's "updated to a new version"),
// kept until the song menu next shows its notices, then said once.
#pragma once

#include <string>

namespace engine::HostNotice {

// Replaces any line not yet said.
void Post(std::string line);
// The line, once: later calls give "" until another is posted.
std::string Take();

}  // namespace engine::HostNotice
