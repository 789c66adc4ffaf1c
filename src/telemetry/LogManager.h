// The one entry point through which game code reports telemetry: level results, purchases,
// resources, ad impressions and their outcome, load time and play sessions. Each report is
// checked against the server's switch of its kind, turned into its record and sent as not
// important; the connection manager then emits it only while a session is open.
#pragma once

#include "platform/services/Uuid.h"
#include "telemetry/CSRecords.h"

#include <cstdint>
#include <optional>
#include <string>

namespace telemetry {

enum class LevelDifficulty : int { Easy = 0, Normal = 1, Hard = 2 };
enum class PassLevelStatus : int { Fail = 0, Pass = 1, FailAfterPassed = 2, Repass = 3 };
enum class AdsType : int { RewardedVideo = 0, Interstitial = 1 };
enum class AdsStatus : int { Open = 0, Fail = 1, Success = 2 };

// Wire forms: the level enumerations in lower case ("failafterpassed"), the ad ones as named
// ("RewardedVideo"); a value outside the members as its decimal number.
std::string WireName(LevelDifficulty value);
std::string WireName(PassLevelStatus value);
std::string WireName(AdsType value);
std::string WireName(AdsStatus value);

// Invariant lower case, character by character (ASCII, Latin, Greek and Cyrillic letters);
// without a value stays without one.
OptionalString LowerInvariant(const OptionalString& text);

class LogManager {
  public:
    static void LogLevel(int32_t level, LevelDifficulty difficulty, int32_t duration,
                         PassLevelStatus status, const OptionalString& where);
    static void LogInApp(const OptionalString& productId, const OptionalString& transactionId,
                         const OptionalString& purchaseToken, const OptionalString& currencyCode,
                         const OptionalString& price, const OptionalString& where, int32_t level);
    static void LogResource(const OptionalString& flowType, const OptionalString& itemType,
                            const OptionalString& itemId, const OptionalString& currency,
                            int32_t amount, int32_t level, int32_t valueBefore, int32_t valueAfter,
                            const std::optional<StringMap>& detail);
    // Draws a new ad session id shared with the UpdateLogAds calls that follow.
    static void LogAds(AdsType type, const OptionalString& adId, const OptionalString& adSource,
                       const OptionalString& adName, const OptionalString& adWhere, int32_t level);
    static void UpdateLogAds(AdsStatus status);
    static void LogTimeLoadGame(int64_t timeLoadGame, int32_t level);
    static void LogSessionMode(const OptionalString& mode, int64_t startTime, int64_t endTime,
                               int32_t duration, int32_t maxPassedLevel);

    // Back to the all-zero ad session id, as a new process starts (tests restarting the app).
    static void Reset() { _adsSessionId = services::Uuid::Zero(); }

  private:
    static inline services::Uuid _adsSessionId = services::Uuid::Zero();
};

}  // namespace telemetry
