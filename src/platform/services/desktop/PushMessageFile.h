// The desktop push inbox's message files: one JSON object per file, read into a push message
// or refused with the reason.
//
//   {
//     "messageId": "spring-event-1",
//     "notification": {"title": "New songs", "body": "Three new songs", "clickAction": "MENU"},
//     "data": {"tab": "NEW"}
//   }
//
// "messageId" is required; "notification" (its three members each optional) and "data" (text
// values only) may be left out or null. Any other member is refused, so a misspelt name shows
// instead of being lost.
#pragma once

#include "platform/services/PushMessaging.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace services::desktop {

// Larger than any real push payload (phones take a few KiB); bigger files are refused unread.
inline constexpr size_t kMaxPushMessageFileBytes = 64 * 1024;
inline constexpr size_t kMaxMessageIdBytes = 256;

// The message, or none with the reason (one line, naming the member at fault) in `why`.
std::optional<PushMessage> ReadPushMessage(std::string_view text, std::string& why);

// The file form of a message (tests and tools write the inbox with it).
std::string PushMessageFileText(const PushMessage& message);

}  // namespace services::desktop
