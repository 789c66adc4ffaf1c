// Writing the three log lines of a telemetry record.
#include "telemetry/WireLog.h"

#include "platform/log.h"
#include "platform/services.h"

#include <chrono>
#include <ctime>

namespace telemetry::WireLog {

namespace {

// Formats records as coloured log lines and masks push tokens on the way. The JSON line first
// searches the record for a token and copies it only when one is found, so the caller's record
// stays unchanged and the usual dump needs no copy. The search and the masking must keep the same
// match and depth rules, because the search decides whether the masking runs at all.
constexpr size_t kShownTokenCharacters = 6;

// UTF-8 continuation bytes have the bits 10xxxxxx; 0xC0 keeps the top two.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Replaces tokens wherever a record may carry one, nested maps included.
void ShortenTokens(nlohmann::json& value, int depth) {
    if (depth > 64)
        return;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "fcmToken" && it.value().is_string()) {
                it.value() = ShortenedToken(it.value().get_ref<const std::string&>());
            } else {
                ShortenTokens(it.value(), depth + 1);
            }
        }
    } else if (value.is_array()) {
        for (auto& item : value)
            ShortenTokens(item, depth + 1);
    }
}

bool HoldsToken(const nlohmann::json& value, int depth) {
    if (depth > 64)
        return false;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if ((it.key() == "fcmToken" && it.value().is_string()) ||
                HoldsToken(it.value(), depth + 1))
                return true;
        }
    } else if (value.is_array()) {
        for (const auto& item : value) {
            if (HoldsToken(item, depth + 1))
                return true;
        }
    }
    return false;
}

}  // namespace

std::string Coloured(std::string_view colour, std::string_view text) {
    std::string out;
    // The tags take 16 characters and a colour such as "#0092cc" 7, so 24 spares a second
    // allocation.
    out.reserve(text.size() + 24);
    out += "<color=";
    out += colour;
    out += '>';
    out += text;
    out += "</color>";
    return out;
}

std::string LocalDateTimeText() {
    const services::DeviceInfo& device = services::device();
    auto now = device.now();
    // Shifts the time by the device's offset and then splits it as UTC, so the process's own time
    // zone plays no part: 11:05 UTC with an offset of 420 minutes prints 18:05.
    std::time_t local = std::chrono::system_clock::to_time_t(now) +
                        static_cast<std::time_t>(device.utcOffsetMinutes(now)) * 60;
    std::tm parts{};
    if (!gmtime_r(&local, &parts))
        return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::string ShortenedToken(std::string_view token) {
    size_t characters = 0;
    size_t cut = 0;
    while (cut < token.size() && characters < kShownTokenCharacters) {
        // Takes a lead byte with its continuation bytes, so the cut never splits a character: six
        // two-byte letters end at byte 12.
        ++cut;
        while (cut < token.size() && IsContinuationByte(token[cut]))
            ++cut;
        ++characters;
    }
    // "abcdef" ends exactly at the cut and shows only "…", while "abcdefg" shows "abcdef…".
    if (cut >= token.size())
        return "…";
    return std::string(token.substr(0, cut)) + "…";
}

std::string LoggedJson(const nlohmann::json& record) {
    // The library's default handler throws on invalid UTF-8.
    constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
    if (!HoldsToken(record, 0))
        return record.dump(-1, ' ', false, kReplace);
    nlohmann::json shown = record;
    ShortenTokens(shown, 0);
    return shown.dump(-1, ' ', false, kReplace);
}

void Record(std::string_view colour, std::string_view typeName, const nlohmann::json& record) {
    engine::Log::Write(engine::LogLevel::Warning, Coloured(colour, LocalDateTimeText()));
    engine::Log::Write(engine::LogLevel::Warning, Coloured(colour, typeName));
    engine::Log::Write(engine::LogLevel::Warning, Coloured(colour, LoggedJson(record)));
}

}  // namespace telemetry::WireLog
