// The notification topics: at each start the device is subscribed to the broadcast topics of its
// language ("all-vi") and of its language and whole-hour UTC offset ("all-vi7"), moving the
// subscription when either changed since the last run; tokens and messages of the push service
// are relayed to the handlers the bootstrap sets, and notification permission is asked for.
#pragma once

#include "platform/services/DeviceInfo.h"
#include "platform/services/PushMessaging.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vsdk {

// A time zone as the topics need it: its offset from UTC at a moment.
class TimeZone {
  public:
    // The device's own zone, asked afresh at each use.
    static TimeZone Local();
    static TimeZone FixedOffset(int minutes);
    int UtcOffsetMinutes(std::chrono::system_clock::time_point at) const;

  private:
    std::optional<int> fixedMinutes_;
};

class Notification {
  public:
    // complete, and the error text when not.
    using FinishCallback = std::function<void(bool complete, const std::optional<std::string>& error)>;

    // Write the debug log of every step.
    static inline bool IsDebug = true;
    // Relays of new tokens and incoming messages.
    static inline std::function<void(const std::string& token)> OnTokenReceived;
    static inline std::function<void(const services::PushMessage& message)> OnMessageReceived;

    static bool IsInitialized() { return isInitialized_; }
    // Real time since start, in seconds, when Initialize completed.
    static float InitTime() { return initTime_; }
    static const std::optional<std::string>& Token() { return token_; }
    static const std::optional<std::string>& LanguageCode() { return languageCode_; }
    static int TimeZoneHours() { return timeZoneHours_; }
    // The pair subscribed last time, from the preference store: no language when never stored,
    // the smallest 32-bit integer for the hours.
    static std::optional<std::string> SubscribedLanguageCode();
    static int SubscribedTimeZoneHours();

    // The languages with topics of their own, in this order; every other one uses "en".
    static const std::vector<std::pair<services::DeviceLanguage, std::string>>& SupportedLanguages();

    // Once per run; later calls do nothing. Unknown stands for the device's language, no zone
    // for the device's local zone.
    static void Initialize(services::DeviceLanguage language,
                           std::optional<TimeZone> timeZone = std::nullopt);

    // onFinish (when set) runs once, on the frame-loop thread, when the service's task ends.
    static void SubscribeAsync(const std::string& topic, FinishCallback onFinish);
    static void UnsubscribeAsync(const std::string& topic, FinishCallback onFinish);

    // Forgets the run: state, relays and the listeners on the push service, as a new process
    // starts (tests restarting the app). The stored pair stays.
    static void Reset();

  private:
    static constexpr const char* KeyLanguageCode = "Notification.LanguageCode";
    static constexpr const char* KeyTimeZoneHours = "Notification.TimeZoneHours";

    static void SubscribeNew();
    static void CheckUnsubscribeOk(bool complete, const std::optional<std::string>& error);
    static void ActiveFinishEvent(const FinishCallback& onFinish,
                                  const services::TaskResult& task, std::string_view operation);
    static void OnTokenReceivedHandler(const std::string& token);
    static void OnMessageReceivedHandler(const services::PushMessage& message);
    // onFinish, then the debug line of the task, when IsDebug is set.
    static FinishCallback WithDebugLog(FinishCallback onFinish, std::string what);

    static inline bool isInitialized_ = false;
    static inline float initTime_ = 0;
    static inline std::optional<std::string> token_;
    static inline std::optional<std::string> languageCode_;
    static inline int timeZoneHours_ = 0;
    static inline int unsubscribeOkCount = 0;
    static inline std::vector<services::PushMessaging::ListenerId> listeners_;
    static inline services::PushMessaging* listenedOn_ = nullptr;
    // Answers still on their way belong to the run that asked; a reset run ignores them.
    static inline unsigned run_ = 0;
};

}  // namespace vsdk
