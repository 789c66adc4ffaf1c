// The log facade's operations, wire names and case rule.
#include "telemetry/LogManager.h"

#include "platform/log.h"
#include "platform/services.h"
#include "telemetry/LogConfig.h"

namespace telemetry {

namespace {

// N comes from the table itself, so adding a name widens the range by itself. The table must
// follow the enum's numbering from 0: AdsStatus 2 gives "Success", while 3 or -1 is outside and
// gives "3" or "-1".
template <class E, size_t N>
std::string NameOf(E value, const char* const (&names)[N]) {
    auto i = static_cast<int>(value);
    if (i >= 0 && static_cast<size_t>(i) < N)
        return names[i];
    return std::to_string(i);
}

void Off(const char* text) {
    engine::Log::Warning("{}", text);
}

// Writes one code point in one, two or three bytes, so c must be below 0x10000. For 0x436 the lead
// byte is 0xC0 | 0x10 = 0xD0 and the second is 0x80 | 0x36 = 0xB6.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The lower-case partner of an upper-case letter in the scripts item names use; others as they
// are.
char32_t ToLower(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c < 0x80)
        return c;
    // In these blocks the small letter lies 32 higher: 0xC9 gives 0xE9 and 0x416 gives 0x436. 0xD7
    // is the multiplication sign and 0x3A2 is unassigned, so neither has a partner.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    // This has to come before the pair rule below: 0x130 is even and would otherwise turn into
    // 0x131, the dotless i.
    if (c == 0x130)
        return 'i';
    // Latin Extended-A pairs upper with the odd code point after it, with two runs shifted.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c % 2 == 0 ? c + 1 : c;
    // Here the capitals are the odd ones, so 0x141 gives 0x142. 0x138 and 0x149 lie between the
    // runs and stay unchanged.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c % 2 == 1 ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    return c;
}

}  // namespace

std::string WireName(LevelDifficulty value) {
    static constexpr const char* names[] = {"easy", "normal", "hard"};
    return NameOf(value, names);
}

std::string WireName(PassLevelStatus value) {
    static constexpr const char* names[] = {"fail", "pass", "failafterpassed", "repass"};
    return NameOf(value, names);
}

std::string WireName(AdsType value) {
    static constexpr const char* names[] = {"RewardedVideo", "Interstitial"};
    return NameOf(value, names);
}

std::string WireName(AdsStatus value) {
    static constexpr const char* names[] = {"Open", "Fail", "Success"};
    return NameOf(value, names);
}

// A lead byte is decoded only when a continuation byte follows, so a string cut off in the middle
// of a letter keeps its last byte and nothing past the end is read. The result can be shorter than
// the input, as 0x130 shrinks to a one-byte 'i'.
OptionalString LowerInvariant(const OptionalString& text) {
    if (!text)
        return std::nullopt;
    const std::string& in = *text;
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        auto b = static_cast<unsigned char>(in[i]);
        // Two- and three-byte sequences cover every letter we lower; anything else (and bytes
        // that are not UTF-8) is copied unchanged.
        if (b >= 0xC2 && b <= 0xDF && i + 1 < in.size() &&
            (static_cast<unsigned char>(in[i + 1]) & 0xC0) == 0x80) {
            // The bytes C3 89 decode to (0x03 << 6) | 0x09 = 0xC9, which lowers to 0xE9 and is
            // written back as C3 A9.
            char32_t c = static_cast<char32_t>(((b & 0x1F) << 6) |
                                               (static_cast<unsigned char>(in[i + 1]) & 0x3F));
            AppendUtf8(out, ToLower(c));
            i += 2;
        } else if (b < 0x80) {
            out += static_cast<char>(ToLower(b));
            ++i;
        } else {
            // One byte at a time is enough for longer sequences: their continuation bytes lie
            // between 0x80 and 0xBF, so they land here too and the sequence comes out whole.
            out += in[i];
            ++i;
        }
    }
    return out;
}

// The switch is read at each call, so a changed configuration takes effect with the next report.
// While it is off, no record is built or kept for later.
void LogManager::LogLevel(int32_t level, LevelDifficulty difficulty, int32_t duration,
                          PassLevelStatus status, const OptionalString& where) {
    if (!LogConfig::LogLevel) {
        Off("Server Config Turn Off Log Level");
        return;
    }
    CSLevelLog(level, WireName(difficulty), duration, WireName(status), where).Send(false);
}

void LogManager::LogInApp(const OptionalString& productId, const OptionalString& transactionId,
                          const OptionalString& purchaseToken, const OptionalString& currencyCode,
                          const OptionalString& price, const OptionalString& where, int32_t level) {
    if (!LogConfig::LogInApp) {
        Off("Server Config Turn Off Log In-App");
        return;
    }
    CSInAppLog(productId, transactionId, purchaseToken, currencyCode, price, where, level)
        .Send(false);
}

void LogManager::LogResource(const OptionalString& flowType, const OptionalString& itemType,
                             const OptionalString& itemId, const OptionalString& currency,
                             int32_t amount, int32_t level, int32_t valueBefore, int32_t valueAfter,
                             const std::optional<StringMap>& detail) {
    if (!LogConfig::LogResource) {
        Off("Server Config Turn Off Log Resource");
        return;
    }
    // Flow type, item type and item id are lowered, so "Coin" and "coin" report the same item;
    // currency and detail are passed as given.
    CSResourceLog(LowerInvariant(flowType), LowerInvariant(itemType), LowerInvariant(itemId),
                  currency, amount, level, valueBefore, valueAfter, detail)
        .Send(false);
}

void LogManager::LogAds(AdsType type, const OptionalString& adId, const OptionalString& adSource,
                        const OptionalString& adName, const OptionalString& adWhere,
                        int32_t level) {
    if (!LogConfig::LogAds) {
        Off("Server Config Turn Off Log Ads");
        return;
    }
    // Drawn after the switch check, so a call that is turned off leaves the previous id in place.
    // The next enabled call replaces it, so an ad's outcome has to be reported before another ad
    // is logged.
    _adsSessionId = services::uuids().NewV4();
    CSAdLog(_adsSessionId.ToString(), WireName(type), adId, adSource, adName, adWhere, level)
        .Send(false);
}

void LogManager::UpdateLogAds(AdsStatus status) {
    if (!LogConfig::LogAds) {
        Off("Server Config Turn Off Log Ads");
        return;
    }
    // The shared session id is what ties this outcome to its LogAds record; the ad's own details
    // are not repeated.
    CSUpdateAdLog(_adsSessionId.ToString(), WireName(status)).Send(false);
}

void LogManager::LogTimeLoadGame(int64_t timeLoadGame, int32_t level) {
    if (!LogConfig::LogTimeLoadGame) {
        Off("Server Config Turn Off Log Time Load Game");
        return;
    }
    CSLoadGameLog(timeLoadGame, level).Send(false);
}

void LogManager::LogSessionMode(const OptionalString& mode, int64_t startTime, int64_t endTime,
                                int32_t duration, int32_t maxPassedLevel) {
    if (!LogConfig::LogSessionMode) {
        Off("Server Config Turn Off Log Session Mode");
        return;
    }
    CSSessionModeLog(mode, startTime, endTime, duration, maxPassedLevel).Send(false);
}

}  // namespace telemetry
