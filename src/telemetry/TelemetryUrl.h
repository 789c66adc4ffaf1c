// Where the telemetry server is: the build's URL unless the player's settings say otherwise.
#pragma once

#include <string>

namespace telemetry {

// The URL the telemetry connects to (a web URL whose path is the Socket.IO endpoint path).
std::string TelemetryUrl();

}  // namespace telemetry
