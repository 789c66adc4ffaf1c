// Topic subscription by language and time zone, the token and message relays, and the
// (complete, error) pairs that the push service's tasks end in.
#include "push/Notification.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "platform/time.h"
#include "telemetry/WireLog.h"

#include <climits>

namespace vsdk {

namespace {

using services::DeviceLanguage;

// Errors in groups count one by one.
void Flatten(const std::vector<services::TaskError>& errors,
             std::vector<const services::TaskError*>& out, int depth = 0) {
    // Walks the tree depth first and keeps only the leaves: a group holding A and a group of B and
    // C yields A, B, C, and the groups' own texts are dropped. A group nested deeper than the
    // limit is kept as one entry, which bounds the recursion. The results point into the input, so
    // that vector must outlive them.
    for (const services::TaskError& e : errors) {
        if (e.inner.empty() || depth > 32)
            out.push_back(&e);
        else
            Flatten(e.inner, out, depth + 1);
    }
}

}  // namespace

// An empty fixedMinutes_ is what marks the device's own zone, so a default-constructed value is
// enough.
TimeZone TimeZone::Local() {
    return {};
}

TimeZone TimeZone::FixedOffset(int minutes) {
    TimeZone zone;
    zone.fixedMinutes_ = minutes;
    return zone;
}

int TimeZone::UtcOffsetMinutes(std::chrono::system_clock::time_point at) const {
    // Tests whether an offset is present, not its value, so FixedOffset(0) stays at UTC and does
    // not fall back to the device. A fixed offset ignores the moment passed in.
    return fixedMinutes_ ? *fixedMinutes_ : services::device().utcOffsetMinutes(at);
}

const std::vector<std::pair<DeviceLanguage, std::string>>& Notification::SupportedLanguages() {
    static const std::vector<std::pair<DeviceLanguage, std::string>> languages = {
        {DeviceLanguage::English, "en"},    {DeviceLanguage::Russian, "ru"},
        {DeviceLanguage::Korean, "ko"},     {DeviceLanguage::Japanese, "ja"},
        {DeviceLanguage::Chinese, "zh"},    {DeviceLanguage::Spanish, "es"},
        {DeviceLanguage::Thai, "th"},       {DeviceLanguage::German, "de"},
        {DeviceLanguage::Portuguese, "pt"}, {DeviceLanguage::Italian, "it"},
        {DeviceLanguage::Indonesian, "id"}, {DeviceLanguage::Turkish, "tr"},
        {DeviceLanguage::Vietnamese, "vi"}, {DeviceLanguage::French, "fr"},
    };
    return languages;
}

std::optional<std::string> Notification::SubscribedLanguageCode() {
    if (!engine::PreferenceStore::HasKey(KeyLanguageCode))
        return std::nullopt;
    return engine::PreferenceStore::GetString(KeyLanguageCode);
}

int Notification::SubscribedTimeZoneHours() {
    // The default lies outside the range of real UTC offsets, so hours that were never stored
    // cannot equal the current ones and Initialize sees the pair as changed.
    return engine::PreferenceStore::GetInt(KeyTimeZoneHours, INT_MIN);
}

// Works out the current language and hours, attaches the listeners, asks for permission, and then
// compares the pair with the stored one to choose between subscribing at once and unsubscribing
// first. The topic requests do not wait for the permission answer.
void Notification::Initialize(DeviceLanguage language, std::optional<TimeZone> timeZone) {
    if (isInitialized_)
        return;
    if (language == DeviceLanguage::Unknown)
        language = services::device().language();
    // The fallback is set before the search, so a language without an entry in the table keeps it.
    languageCode_ = "en";
    for (const auto& [supported, code] : SupportedLanguages()) {
        if (supported == language) {
            languageCode_ = code;
            break;
        }
    }
    TimeZone zone = timeZone ? *timeZone : TimeZone::Local();
    // Integer division truncates toward zero: +05:30 gives 5, -09:30 gives -9.
    timeZoneHours_ = zone.UtcOffsetMinutes(services::device().now()) / 60;

    // Both halves of the stored pair are read before any topic request, because SubscribeNew
    // overwrites them.
    std::optional<std::string> subscribedCode = SubscribedLanguageCode();
    int subscribedHours = SubscribedTimeZoneHours();
    if (IsDebug) {
        engine::Log::Info(
            "Initialize Notification: languageCode = {}, timeZoneHours = {}, "
            "SubscribedLanguageCode = {}, SubscribedTimeZoneHours = {}",
            *languageCode_, timeZoneHours_, subscribedCode.value_or(""), subscribedHours);
    }

    services::PushMessaging& push = services::push();
    listenedOn_ = &push;
    // Each callback keeps the number of the run that created it by value and compares it with the
    // static run_ when it fires. Reset changes run_, so late answers fail the comparison.
    const unsigned run = run_;
    listeners_.push_back(push.AddMessageListener([run](const services::PushMessage& message) {
        if (run == run_)
            OnMessageReceivedHandler(message);
    }));
    listeners_.push_back(push.AddTokenListener([run](const std::string& token) {
        if (run == run_)
            OnTokenReceivedHandler(token);
    }));

    push.RequestPermission([run](const services::TaskResult& task) {
        if (run != run_)
            return;
        ActiveFinishEvent(
            [](bool complete, const std::optional<std::string>& error) {
                // IsDebug is read when the answer arrives, so changing it while the request is
                // pending still takes effect here, unlike in WithDebugLog.
                if (!IsDebug)
                    return;
                if (complete)
                    engine::Log::Info("Request IOS permission is completed");
                else
                    engine::Log::Error("{}", error.value_or(""));
            },
            task, "RequestPermissionAsync");
    });

    // A first start, or an unchanged pair, has nothing to leave and subscribes directly. With vi
    // and 7 stored and vi and 8 current, the other branch leaves all-vi and all-vi7, and only then
    // are all-vi and all-vi8 subscribed.
    if (!subscribedCode || subscribedCode->empty() ||
        (*subscribedCode == *languageCode_ && subscribedHours == timeZoneHours_)) {
        SubscribeNew();
    } else {
        // Both old topics are dropped even if only the hours changed, because CheckUnsubscribeOk
        // waits for two successes. Until then the store keeps the old pair, so if either request
        // fails the next start finds the difference and tries the move again.
        UnsubscribeAsync("all-" + *subscribedCode, CheckUnsubscribeOk);
        UnsubscribeAsync("all-" + *subscribedCode + std::to_string(subscribedHours),
                         CheckUnsubscribeOk);
    }

    isInitialized_ = true;
    // Code that measures how long the topics have been up, such as the message report in
    // PushServiceInitialize, counts from this value.
    initTime_ = engine::Time::realtimeSinceStartup();
}

void Notification::SubscribeNew() {
    // Stored before the service confirms anything: a failed subscription is simply made again at
    // the next start, which subscribes an unchanged pair once more.
    engine::PreferenceStore::SetString(KeyLanguageCode, *languageCode_);
    engine::PreferenceStore::SetInt(KeyTimeZoneHours, timeZoneHours_);
    // No callback is passed, so the outcome shows up only in the debug log. The hours follow the
    // code without a separator: en with -9 gives all-en-9.
    SubscribeAsync("all-" + *languageCode_, nullptr);
    SubscribeAsync("all-" + *languageCode_ + std::to_string(timeZoneHours_), nullptr);
}

// Shared by the two unsubscribe requests of Initialize, which may finish in either order. A
// failure is not counted, so SubscribeNew is then not reached through this path.
void Notification::CheckUnsubscribeOk(bool complete, const std::optional<std::string>&) {
    if (!complete)
        return;
    ++unsubscribeOkCount;
    if (unsubscribeOkCount == 2) {
        // Cleared before subscribing, so that another pair of requests starts counting from zero.
        unsubscribeOkCount = 0;
        if (IsDebug)
            engine::Log::Info("Unsubscribe Ok");
        SubscribeNew();
    }
}

Notification::FinishCallback Notification::WithDebugLog(FinishCallback onFinish,
                                                        std::string what) {
    // The flag is read when the request is made. With it off, the callback is passed on as it is
    // and may be empty, which ActiveFinishEvent allows for.
    if (!IsDebug)
        return onFinish;
    return [onFinish = std::move(onFinish), what = std::move(what)](
               bool complete, const std::optional<std::string>& error) {
        // The caller's callback runs before the log line, so for the second unsubscribe
        // "Unsubscribe Ok" is logged ahead of that topic's own completion line.
        if (onFinish)
            onFinish(complete, error);
        if (complete)
            engine::Log::Info("{} is completed", what);
        else
            engine::Log::Error("{}", error.value_or(""));
    };
}

void Notification::SubscribeAsync(const std::string& topic, FinishCallback onFinish) {
    FinishCallback callback = WithDebugLog(std::move(onFinish), "Subscribe " + topic);
    const unsigned run = run_;
    services::push().Subscribe(topic, [callback, run](const services::TaskResult& task) {
        if (run == run_)
            ActiveFinishEvent(callback, task, "SubscribeAsync");
    });
}

void Notification::UnsubscribeAsync(const std::string& topic, FinishCallback onFinish) {
    FinishCallback callback = WithDebugLog(std::move(onFinish), "Unsubscribe " + topic);
    const unsigned run = run_;
    services::push().Unsubscribe(topic, [callback, run](const services::TaskResult& task) {
        if (run == run_)
            ActiveFinishEvent(callback, task, "UnsubscribeAsync");
    });
}

// Turns the task's result into the pair the callbacks expect: true without a text on completion,
// otherwise false with a text that begins with the operation's name.
void Notification::ActiveFinishEvent(const FinishCallback& onFinish,
                                     const services::TaskResult& task,
                                     std::string_view operation) {
    bool complete = false;
    std::optional<std::string> error;
    switch (task.status) {
        case services::TaskResult::Status::Cancelled:
            error = std::string(operation) + " canceled";
            break;
        case services::TaskResult::Status::Failed: {
            std::string text = std::string(operation) + " encounted an error";
            std::vector<const services::TaskError*> errors;
            Flatten(task.errors, errors);
            // One error to a line: the full texts may be long.
            for (const services::TaskError* e : errors) {
                // The break comes before each entry, so the heading keeps the first line to
                // itself; a failure that lists no errors produces the heading alone.
                text += "\n";
                if (e->code)
                    text += "Error." + services::PushErrorCodeName(*e->code) + ": ";
                text += e->text;
            }
            error = std::move(text);
            break;
        }
        case services::TaskResult::Status::Completed:
            complete = true;
            break;
    }
    if (onFinish)
        onFinish(complete, error);
}

void Notification::OnTokenReceivedHandler(const std::string& token) {
    // The token addresses this device: the log shows only its start.
    if (IsDebug)
        engine::Log::Info("TokenReceived = {}", telemetry::WireLog::ShortenedToken(token));
    // Stored before the relay is called, so a handler that asks Token() already gets the new
    // value.
    token_ = token;
    if (OnTokenReceived)
        OnTokenReceived(*token_);
}

void Notification::OnMessageReceivedHandler(const services::PushMessage& message) {
    if (IsDebug) {
        std::string text = "New message: id=" + message.messageId + ", ";
        // The notification part is optional; a message that carries only data is logged with its
        // id and its key and value pairs.
        if (message.notification) {
            text += "title=" + message.notification->title +
                    ", body=" + message.notification->body + "\n";
        }
        if (!message.data.empty()) {
            text += "data: ";
            for (const auto& [key, value] : message.data)
                text += key + "=" + value + ", ";
        }
        engine::Log::Info("{}", text);
    }
    // The relay is independent of IsDebug, and a message that arrives while no handler is set is
    // not kept for later.
    if (OnMessageReceived)
        OnMessageReceived(message);
}

void Notification::Reset() {
    // Only the service that was listened to: ids mean nothing to another one.
    if (listenedOn_ == &services::push()) {
        for (services::PushMessaging::ListenerId id : listeners_)
            services::push().RemoveListener(id);
    }
    listeners_.clear();
    listenedOn_ = nullptr;
    // Counted up and not set back to zero with the other fields: a reused number would let
    // callbacks of an earlier run pass the comparison again.
    ++run_;
    isInitialized_ = false;
    initTime_ = 0;
    token_.reset();
    languageCode_.reset();
    timeZoneHours_ = 0;
    unsubscribeOkCount = 0;
    IsDebug = true;
    OnTokenReceived = nullptr;
    OnMessageReceived = nullptr;
}

}  // namespace vsdk
