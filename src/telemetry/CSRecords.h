// Every record the client sends, with its fields in wire order. Constructors store what they are
// given unchanged: the callers (the log facade, the connection manager) do every conversion.
#pragma once

#include "telemetry/CSMessage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace telemetry {

using StringMap = std::map<std::string, std::string>;

// Opens a session; fills itself from the identity and the device when made.
class CSInitSession final : public CSRecord<CSInitSession> {
  public:
    // CSRecord reads kTypeName and kEvent from the derived class by these exact names, so a record
    // class that lacks either one does not compile once it is used.
    static constexpr const char* kTypeName = "CSInitSession";
    static constexpr const char* kEvent = "cs_init_session";

    // The initial values of the numbers matter little here, because the constructor assigns each
    // field; in the records below they are what a default-made record holds.
    int32_t code = 0;
    OptionalString gameId;
    OptionalString deviceId;
    OptionalString platform;
    OptionalString appVersion;
    OptionalString deviceName;
    OptionalString deviceOS;
    OptionalString fcmToken;
    OptionalString deviceModel;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t systemMemorySize = 0;

    // Unlike the defaulted constructors below, this one does real work: making the record reads
    // the account, the device and the screen. Clone goes through the copy constructor instead, so
    // a copy keeps the first readings and the first clientTime.
    CSInitSession();

    // One list serves both directions: ToJson and FromJson each pass a visitor through it, so the
    // quoted names are the JSON keys and a field left out is neither written nor read back.
    // Renaming a member is harmless as long as its quoted key stays the same.
    template <class V>
    void fields(V& v) {
        v("code", code);
        v("gameId", gameId);
        v("deviceId", deviceId);
        v("platform", platform);
        v("appVersion", appVersion);
        v("deviceName", deviceName);
        v("deviceOS", deviceOS);
        v("fcmToken", fcmToken);
        v("deviceModel", deviceModel);
        v("screenWidth", screenWidth);
        v("screenHeight", screenHeight);
        v("systemMemorySize", systemMemorySize);
        // The qualified call is required, since this class's own fields hides the base's and an
        // unqualified call would recurse. Without the line clientTime would drop out of the JSON.
        CSMessage::fields(v);
    }
};

// The second template argument is left at false, so Persistable() answers false and this record
// may not be placed in a queue that is written to the offline cache.
class CSLevelLog final : public CSRecord<CSLevelLog> {
  public:
    static constexpr const char* kTypeName = "CSLevelLog";
    static constexpr const char* kEvent = "cs_level_log";

    int32_t level = 0;
    OptionalString difficulty;
    int32_t duration = 0;
    OptionalString status;
    OptionalString where;

    // Even a default-made record is stamped with the current time by the base constructor.
    CSLevelLog() = default;
    CSLevelLog(int32_t level_, OptionalString difficulty_, int32_t duration_,
               OptionalString status_, OptionalString where_);

    template <class V>
    void fields(V& v) {
        v("level", level);
        v("difficulty", difficulty);
        v("duration", duration);
        v("status", status);
        v("where", where);
        CSMessage::fields(v);
    }
};

// The true makes Persistable() answer true, so a purchase record may wait in the offline cache and
// be sent later with the clientTime it was made with.
class CSInAppLog final : public CSRecord<CSInAppLog, true> {
  public:
    // The offline cache names the record by this text, so changing it also changes how cached
    // entries are labelled.
    static constexpr const char* kTypeName = "CSInAppLog";
    static constexpr const char* kEvent = "cs_inapp_log";

    OptionalString productId;
    OptionalString transactionId;
    OptionalString purchaseToken;
    OptionalString currencyCode;
    OptionalString price;
    OptionalString where;
    int32_t level = 0;

    // Gives FromJson an object to fill: the record starts with empty values and a fresh
    // clientTime, and the stored values, the original stamp included, are then read over them.
    CSInAppLog() = default;
    CSInAppLog(OptionalString productId_, OptionalString transactionId_,
               OptionalString purchaseToken_, OptionalString currencyCode_, OptionalString price_,
               OptionalString where_, int32_t level_);

    template <class V>
    void fields(V& v) {
        v("productId", productId);
        v("transactionId", transactionId);
        v("purchaseToken", purchaseToken);
        v("currencyCode", currencyCode);
        v("price", price);
        v("where", where);
        v("level", level);
        CSMessage::fields(v);
    }
};

// A persistable record, so every field, the detail map too, has to survive a round trip through
// ToJson and FromJson.
class CSResourceLog final : public CSRecord<CSResourceLog, true> {
  public:
    static constexpr const char* kTypeName = "CSResourceLog";
    static constexpr const char* kEvent = "cs_resource_log";

    OptionalString flowType;
    OptionalString itemType;
    OptionalString itemId;
    OptionalString currency;
    int32_t amount = 0;
    int32_t level = 0;
    int32_t valueBefore = 0;
    int32_t valueAfter = 0;
    // Absent goes out as JSON null.
    std::optional<StringMap> detail;

    CSResourceLog() = default;
    CSResourceLog(OptionalString flowType_, OptionalString itemType_, OptionalString itemId_,
                  OptionalString currency_, int32_t amount_, int32_t level_, int32_t valueBefore_,
                  int32_t valueAfter_, std::optional<StringMap> detail_);

    template <class V>
    void fields(V& v) {
        v("flowType", flowType);
        v("itemType", itemType);
        v("itemId", itemId);
        v("currency", currency);
        v("amount", amount);
        v("level", level);
        v("valueBefore", valueBefore);
        v("valueAfter", valueAfter);
        // An empty map and an absent one are different values here: the first is a map with no
        // entries, the second goes out as null.
        v("detail", detail);
        CSMessage::fields(v);
    }
};

// Persistable, like CSUpdateAdLog below, so both the ad record and a later status update may wait
// in the offline cache.
class CSAdLog final : public CSRecord<CSAdLog, true> {
  public:
    static constexpr const char* kTypeName = "CSAdLog";
    static constexpr const char* kEvent = "cs_ad_log";

    OptionalString sessionId;
    OptionalString type;
    OptionalString adId;
    OptionalString adSource;
    OptionalString adName;
    OptionalString adWhere;
    int32_t level = 0;

    CSAdLog() = default;
    CSAdLog(OptionalString sessionId_, OptionalString type_, OptionalString adId_,
            OptionalString adSource_, OptionalString adName_, OptionalString adWhere_,
            int32_t level_);

    template <class V>
    void fields(V& v) {
        v("sessionId", sessionId);
        v("type", type);
        v("adId", adId);
        v("adSource", adSource);
        v("adName", adName);
        v("adWhere", adWhere);
        v("level", level);
        CSMessage::fields(v);
    }
};

// Repeats none of the ad's details. Apart from the stamp, sessionId is the one field it shares
// with CSAdLog, so the caller must pass the same value to both for them to be matched.
class CSUpdateAdLog final : public CSRecord<CSUpdateAdLog, true> {
  public:
    static constexpr const char* kTypeName = "CSUpdateAdLog";
    static constexpr const char* kEvent = "cs_update_ad_log";

    OptionalString sessionId;
    OptionalString status;

    CSUpdateAdLog() = default;
    CSUpdateAdLog(OptionalString sessionId_, OptionalString status_);

    template <class V>
    void fields(V& v) {
        v("sessionId", sessionId);
        v("status", status);
        CSMessage::fields(v);
    }
};

// Not persistable, as the template argument is left at its default.
class CSLoadGameLog final : public CSRecord<CSLoadGameLog> {
  public:
    static constexpr const char* kTypeName = "CSLoadGameLog";
    static constexpr const char* kEvent = "cs_load_game_log";

    // Held in 64 bits and stored as passed; no unit is applied or checked here.
    int64_t timeLoadGame = 0;
    int32_t level = 0;

    CSLoadGameLog() = default;
    CSLoadGameLog(int64_t timeLoadGame_, int32_t level_);

    template <class V>
    void fields(V& v) {
        v("timeLoadGame", timeLoadGame);
        v("level", level);
        CSMessage::fields(v);
    }
};

// Not persistable. The two times are 64-bit while duration is 32-bit, so a caller that computes
// the duration from them must narrow the result itself.
class CSSessionModeLog final : public CSRecord<CSSessionModeLog> {
  public:
    static constexpr const char* kTypeName = "CSSessionModeLog";
    static constexpr const char* kEvent = "cs_session_mode_log";

    OptionalString mode;
    int64_t startTime = 0;
    int64_t endTime = 0;
    int32_t duration = 0;
    int32_t maxPassedLevel = 0;

    CSSessionModeLog() = default;
    CSSessionModeLog(OptionalString mode_, int64_t startTime_, int64_t endTime_, int32_t duration_,
                     int32_t maxPassedLevel_);

    template <class V>
    void fields(V& v) {
        v("mode", mode);
        v("startTime", startTime);
        v("endTime", endTime);
        v("duration", duration);
        v("maxPassedLevel", maxPassedLevel);
        CSMessage::fields(v);
    }
};

// Persistable, so a notification report may be cached and sent later.
class CSFCMReceivedLog final : public CSRecord<CSFCMReceivedLog, true> {
  public:
    static constexpr const char* kTypeName = "CSFCMReceivedLog";
    static constexpr const char* kEvent = "cs_fcm_received_log";

    OptionalString messageId;
    OptionalString buttonClicked;
    bool gameRunning = false;

    CSFCMReceivedLog() = default;
    CSFCMReceivedLog(OptionalString messageId_, OptionalString buttonClicked_, bool gameRunning_);

    template <class V>
    void fields(V& v) {
        v("messageId", messageId);
        v("buttonClicked", buttonClicked);
        v("gameRunning", gameRunning);
        CSMessage::fields(v);
    }
};

// The client's answer to a topic request: subscribe says which action was asked for and success
// how it ended, so a failed unsubscribe is false and false. Not persistable.
class CSSubscribeTopicRsp final : public CSRecord<CSSubscribeTopicRsp> {
  public:
    static constexpr const char* kTypeName = "CSSubscribeTopicRsp";
    static constexpr const char* kEvent = "cs_subscribe_topic_rsp";

    OptionalString topicName;
    bool subscribe = false;
    bool success = false;

    CSSubscribeTopicRsp() = default;
    CSSubscribeTopicRsp(OptionalString topicName_, bool subscribe_, bool success_);

    template <class V>
    void fields(V& v) {
        v("topicName", topicName);
        v("subscribe", subscribe);
        v("success", success);
        CSMessage::fields(v);
    }
};

// Has no data of its own; the event name carries the meaning. The implicit default constructor
// still runs the base's, so the record is stamped like the others.
class CSForceUpdateVersion final : public CSRecord<CSForceUpdateVersion> {
  public:
    static constexpr const char* kTypeName = "CSForceUpdateVersion";
    static constexpr const char* kEvent = "cs_force_update_version";

    template <class V>
    void fields(V& v) {
        // The stamp is the whole payload, for example {"clientTime": 1700000000000}.
        CSMessage::fields(v);
    }
};

// Same shape as CSForceUpdateVersion: the two differ in their type and event names alone.
class CSForceClose final : public CSRecord<CSForceClose> {
  public:
    static constexpr const char* kTypeName = "CSForceClose";
    static constexpr const char* kEvent = "cs_force_close";

    template <class V>
    void fields(V& v) {
        CSMessage::fields(v);
    }
};

}  // namespace telemetry
