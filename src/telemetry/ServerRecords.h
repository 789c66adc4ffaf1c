// Turning a received Socket.IO event into the server record its name belongs to: the nine kinds
// the client listens for, and the limits a record must keep to be decoded at all.
#pragma once

#include "telemetry/SCMessage.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace telemetry::ServerRecords {

// The server's records are small and flat; anything far beyond this is not one of them.
inline constexpr int kMaxDepth = 16;
inline constexpr std::size_t kMaxBytes = 64 * 1024;

// The event names the client listens for, one per server record kind.
const std::vector<std::string>& EventNames();

// A fresh record of the kind that owns the event name; null for any other name.
std::unique_ptr<SCMessage> Create(std::string_view event);

// Decodes an event packet (["name", argument, ...]) into a new record of its kind. Null, with
// the reason in `why`, when the name is not a server record, the argument is missing, too large,
// nested too deeply, or has a member that cannot become its field.
std::unique_ptr<SCMessage> Decode(const nlohmann::json& packet, std::string& why);

// Approximate JSON text size of a value, stopping as soon as it passes `limit`; the depth of
// nesting is checked on the way. False when either limit is passed.
bool WithinLimits(const nlohmann::json& value, std::size_t limit, int maxDepth, std::string& why);

}  // namespace telemetry::ServerRecords
