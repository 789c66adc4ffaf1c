// The log lines of every telemetry record sent or received: three warning lines in the colour of
// the direction (local time, record type, record JSON), with the push token shortened.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace telemetry::WireLog {

inline constexpr std::string_view kSentColour = "#0092cc";
inline constexpr std::string_view kReceivedColour = "#779933";

void Record(std::string_view colour, std::string_view typeName, const nlohmann::json& record);

// "<color=C>text</color>".
std::string Coloured(std::string_view colour, std::string_view text);

// The device's local date and time, "2026-01-31 18:05:09".
std::string LocalDateTimeText();

// A push token is a credential: the log shows its first 6 characters and "…" (a token that short
// shows nothing of itself).
std::string ShortenedToken(std::string_view token);

// The record's JSON as the log shows it: every "fcmToken" member shortened, invalid UTF-8
// replaced, on one line.
std::string LoggedJson(const nlohmann::json& record);

}  // namespace telemetry::WireLog
