// Constructors of the outgoing records; the session opening reads the identity and the device.
#include "telemetry/CSRecords.h"

#include "platform/render.h"
#include "platform/services.h"
#include "telemetry/AccountManager.h"

#include <utility>

namespace telemetry {

// Builds the outgoing records. The session opening takes no arguments and reads everything it
// reports from the account manager, the device service and the screen at the moment it is made;
// the other constructors take their values from the caller. No constructor names the base in its
// initializer list, so CSMessage's default constructor runs first and stamps clientTime before the
// record's own fields are set. Text and maps arrive by value and are moved into place, so a caller
// that passes a temporary or moves its argument avoids a copy.
CSInitSession::CSInitSession() {
    AccountManager& account = AccountManager::Instance();
    const services::DeviceInfo& device = services::device();
    // These are one-time readings. An account value that changes after this point, such as the FCM
    // token, does not reach a session record that already exists.
    code = account.Code();
    gameId = device.applicationId();
    deviceId = account.DeviceId();
    platform = account.Platform();
    appVersion = device.applicationVersion();
    deviceName = device.deviceName();
    deviceOS = device.operatingSystem();
    fcmToken = account.FcmToken();
    deviceModel = device.deviceModel();
    screenWidth = engine::Screen::width();
    screenHeight = engine::Screen::height();
    systemMemorySize = device.systemMemoryMegabytes();
}

// The stamp marks when this record is made, not when the level began; the length of play is
// whatever the caller passes as duration.
CSLevelLog::CSLevelLog(int32_t level_, OptionalString difficulty_, int32_t duration_,
                       OptionalString status_, OptionalString where_)
    : level(level_),
      difficulty(std::move(difficulty_)),
      duration(duration_),
      status(std::move(status_)),
      where(std::move(where_)) {}

CSInAppLog::CSInAppLog(OptionalString productId_, OptionalString transactionId_,
                       OptionalString purchaseToken_, OptionalString currencyCode_,
                       OptionalString price_, OptionalString where_, int32_t level_)
    : productId(std::move(productId_)),
      transactionId(std::move(transactionId_)),
      purchaseToken(std::move(purchaseToken_)),
      currencyCode(std::move(currencyCode_)),
      price(std::move(price_)),
      where(std::move(where_)),
      level(level_) {}

// Nothing here ties amount to valueBefore and valueAfter: a caller that passes 100, 150 and an
// amount of 50 has done the sum itself.
CSResourceLog::CSResourceLog(OptionalString flowType_, OptionalString itemType_,
                             OptionalString itemId_, OptionalString currency_, int32_t amount_,
                             int32_t level_, int32_t valueBefore_, int32_t valueAfter_,
                             std::optional<StringMap> detail_)
    : flowType(std::move(flowType_)),
      itemType(std::move(itemType_)),
      itemId(std::move(itemId_)),
      currency(std::move(currency_)),
      amount(amount_),
      level(level_),
      valueBefore(valueBefore_),
      valueAfter(valueAfter_),
      detail(std::move(detail_)) {}

CSAdLog::CSAdLog(OptionalString sessionId_, OptionalString type_, OptionalString adId_,
                 OptionalString adSource_, OptionalString adName_, OptionalString adWhere_,
                 int32_t level_)
    : sessionId(std::move(sessionId_)),
      type(std::move(type_)),
      adId(std::move(adId_)),
      adSource(std::move(adSource_)),
      adName(std::move(adName_)),
      adWhere(std::move(adWhere_)),
      level(level_) {}

CSUpdateAdLog::CSUpdateAdLog(OptionalString sessionId_, OptionalString status_)
    : sessionId(std::move(sessionId_)), status(std::move(status_)) {}

CSLoadGameLog::CSLoadGameLog(int64_t timeLoadGame_, int32_t level_)
    : timeLoadGame(timeLoadGame_), level(level_) {}

// The duration is stored as given and is not worked out from startTime and endTime, so the caller
// must keep the three consistent and in matching units.
CSSessionModeLog::CSSessionModeLog(OptionalString mode_, int64_t startTime_, int64_t endTime_,
                                   int32_t duration_, int32_t maxPassedLevel_)
    : mode(std::move(mode_)),
      startTime(startTime_),
      endTime(endTime_),
      duration(duration_),
      maxPassedLevel(maxPassedLevel_) {}

CSFCMReceivedLog::CSFCMReceivedLog(OptionalString messageId_, OptionalString buttonClicked_,
                                   bool gameRunning_)
    : messageId(std::move(messageId_)),
      buttonClicked(std::move(buttonClicked_)),
      gameRunning(gameRunning_) {}

CSSubscribeTopicRsp::CSSubscribeTopicRsp(OptionalString topicName_, bool subscribe_, bool success_)
    : topicName(std::move(topicName_)), subscribe(subscribe_), success(success_) {}

}  // namespace telemetry
