// The notification topics against a scripted push service: which topics each start subscribes
// and unsubscribes, what a task's (complete, error) pair says, the relays and their log lines,
// and answers that arrive after the run that asked has ended.
#include "PushTestSupport.h"

#include <climits>
#include <vector>

namespace push_test {
namespace {

using services::PushErrorCode;
using services::TaskError;

// Runs the notification module against a fake push service whose answers are scripted before the
// call and arrive as frames are run. The fake records the requests in order, and the tests compare
// that record, the stored language and zone pair, and the captured log with what they expect. The
// module's state is static and Initialize works once per run, so RestartPushApp begins a new run
// where a test needs one. The stored pair outlives such a restart, which is how one start learns
// what an earlier one subscribed to.
class NotificationTest : public PushTest {};

TEST_F(NotificationTest, EachStartSubscribesTheLanguageAndZoneTopicsAndMovesThem) {
    struct Case {
        const char* name;
        // An absent value means that nothing is stored, which differs from a stored value that is
        // empty.
        std::optional<std::string> storedCode;
        std::optional<int> storedHours;
        DeviceLanguage language;
        int offsetMinutes;
        // Answers to the unsubscriptions in the order they are asked; when there are none, the
        // fake's default answer applies.
        std::vector<Reply> unsubscribeReplies;
        std::vector<std::string> unsubscribed;
        std::vector<std::string> subscribed;
        std::string codeAfter;
        int hoursAfter;
        // Whether the log reports that both old topics are gone; it stays false when there was
        // nothing to unsubscribe.
        bool unsubscribeOk;
    };
    using V = std::vector<std::string>;
    // A language gives two topics, one plain and one with the zone's whole hours appended:
    // Vietnamese at 420 minutes gives all-vi and all-vi7. When either part changes, both old
    // topics are dropped and both new ones subscribed, so all-vi is dropped and taken again on a
    // move to UTC+9. If one unsubscription fails or is cancelled, nothing is subscribed and the
    // old pair stays stored. A missing zone counts as INT_MIN, which shows in the old topic's
    // name. Hours truncate, so -330 minutes is -5, where rounding down would give -6.
    const std::vector<Case> cases = {
        {"first run in Vietnamese at UTC+7", {}, {}, DeviceLanguage::Vietnamese, 420, {}, {},
         V{"all-vi", "all-vi7"}, "vi", 7, false},
        {"the same place again", "vi", 7, DeviceLanguage::Vietnamese, 420, {}, {},
         V{"all-vi", "all-vi7"}, "vi", 7, false},
        {"moved to UTC+9", "vi", 7, DeviceLanguage::Vietnamese, 540, {},
         V{"all-vi", "all-vi7"}, V{"all-vi", "all-vi9"}, "vi", 9, true},
        {"moved, one unsubscribe fails", "vi", 7, DeviceLanguage::Vietnamese, 540,
         {Reply::Now(), Reply::Failure()}, V{"all-vi", "all-vi7"}, {}, "vi", 7, false},
        {"moved, one unsubscribe cancelled", "vi", 7, DeviceLanguage::Vietnamese, 540,
         {Reply::Cancelled(), Reply::Now()}, V{"all-vi", "all-vi7"}, {}, "vi", 7, false},
        {"the language changed", "vi", 7, DeviceLanguage::French, 420, {},
         V{"all-vi", "all-vi7"}, V{"all-fr", "all-fr7"}, "fr", 7, true},
        {"ChineseSimplified uses en", {}, {}, DeviceLanguage::ChineseSimplified, 0, {}, {},
         V{"all-en", "all-en0"}, "en", 0, false},
        {"a stored language without its zone", "vi", {}, DeviceLanguage::Vietnamese, 420, {},
         V{"all-vi", "all-vi-2147483648"}, V{"all-vi", "all-vi7"}, "vi", 7, true},
        {"-05:30 truncates toward zero", {}, {}, DeviceLanguage::Spanish, -330, {}, {},
         V{"all-es", "all-es-5"}, "es", -5, false},
        {"+05:30 truncates toward zero", {}, {}, DeviceLanguage::English, 330, {}, {},
         V{"all-en", "all-en5"}, "en", 5, false},
        {"an empty stored language starts afresh", "", 3, DeviceLanguage::Thai, 60, {}, {},
         V{"all-th", "all-th1"}, "th", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new run, Initialize would do nothing from the second row on. The record is
        // cleared afterwards, so it holds this row's requests alone.
        RestartPushApp();
        fakes_.push->calls.clear();
        for (const Reply& r : c.unsubscribeReplies)
            fakes_.push->unsubscribe.replies.Queue(r);
        StorePair(c.storedCode, c.storedHours);
        engine::LogCapture log;

        Notification::Initialize(c.language, vsdk::TimeZone::FixedOffset(c.offsetMinutes));
        // A move needs several frames, because the new subscriptions wait for the answers to both
        // unsubscriptions.
        Frames(4);

        EXPECT_TRUE(Notification::IsInitialized());
        EXPECT_EQ(fakes_.push->Topics("Unsubscribe"), c.unsubscribed);
        EXPECT_EQ(fakes_.push->Topics("Subscribe"), c.subscribed);
        EXPECT_EQ(Notification::SubscribedLanguageCode(), c.codeAfter);
        EXPECT_EQ(Notification::SubscribedTimeZoneHours(), c.hoursAfter);
        EXPECT_EQ(log.Contains(engine::LogLevel::Info, "Unsubscribe Ok"), c.unsubscribeOk);
        // Unsubscriptions come first, and both before anything new is subscribed.
        if (!c.unsubscribed.empty()) {
            // Entry 0 is the permission request, so the two unsubscriptions are entries 1 and 2.
            ASSERT_GE(fakes_.push->calls.size(), 3u);
            EXPECT_EQ(fakes_.push->calls[1], "Unsubscribe " + c.unsubscribed[0]);
            EXPECT_EQ(fakes_.push->calls[2], "Unsubscribe " + c.unsubscribed[1]);
        }
    }
}

TEST_F(NotificationTest, AMoveStoresTheNewPairOnlyOnceBothOldTopicsAreGone) {
    StorePair("vi", 7);
    // Held answers stay open until ReleaseHeld, so the move stops halfway for as long as the test
    // likes.
    fakes_.push->unsubscribe.replies.Queue(Reply::Held());
    fakes_.push->unsubscribe.replies.Queue(Reply::Held());
    Notification::Initialize(DeviceLanguage::Vietnamese, vsdk::TimeZone::FixedOffset(540));
    Frames(10);
    EXPECT_EQ(fakes_.push->Topics("Unsubscribe").size(), 2u);
    EXPECT_TRUE(fakes_.push->Topics("Subscribe").empty());
    // Storing 9 this early would lose the names of the old topics if the app quit now, and the
    // next start could not unsubscribe them.
    EXPECT_EQ(Notification::SubscribedTimeZoneHours(), 7) << "still names the old topics";

    // Two answers were held; the permission request got its normal answer.
    ASSERT_EQ(fakes_.push->ReleaseHeld(), 2);
    Frames(2);
    EXPECT_EQ(fakes_.push->Topics("Subscribe"), (std::vector<std::string>{"all-vi", "all-vi9"}));
    EXPECT_EQ(Notification::SubscribedTimeZoneHours(), 9);
}

TEST_F(NotificationTest, TheZoneAndLanguageDefaultToTheDevicesOwn) {
    fakes_.device->lang = DeviceLanguage::Korean;
    fakes_.device->offsetMinutes = -180;
    // Unknown selects the device's language, and leaving out the zone selects the device's offset.
    // The -180 minutes become -3 hours, and the minus sign in all-ko-3 is part of the number, not
    // a separator.
    Notification::Initialize(DeviceLanguage::Unknown);
    Frames(2);
    EXPECT_EQ(Notification::LanguageCode(), "ko");
    EXPECT_EQ(Notification::TimeZoneHours(), -3);
    EXPECT_EQ(fakes_.push->Topics("Subscribe"), (std::vector<std::string>{"all-ko", "all-ko-3"}));
}

TEST_F(NotificationTest, ATaskEndsInOneCompleteAndErrorPair) {
    struct Case {
        const char* name;
        bool unsubscribe;
        Reply reply;
        // The errors carried by a failing reply; empty for the other outcomes.
        std::vector<TaskError> failure;
        bool complete;
        std::optional<std::string> error;
        int framesLate;
    };
    // A cancellation gives one fixed line. A failure gives a heading and then one line per error:
    // service errors show their code and text, others just their text. Groups are opened in order
    // at any depth shown here, so a group holding a network error and a nested disk error,
    // followed by an unknown error, gives three lines.
    const std::vector<Case> cases = {
        {"completed", false, Reply::Now(), {}, true, std::nullopt, 0},
        {"completed three frames late", true, Reply::After(3), {}, true, std::nullopt, 3},
        {"a cancelled subscription", false, Reply::Cancelled(), {}, false,
         "SubscribeAsync canceled", 0},
        {"a cancelled unsubscription", true, Reply::Cancelled(2), {}, false,
         "UnsubscribeAsync canceled", 2},
        {"the service's own error", false, Reply::Failure(),
         {TaskError::Service(PushErrorCode::InvalidTopic, "bad name")}, false,
         "SubscribeAsync encounted an error\nError.InvalidTopic: bad name", 0},
        {"another kind of error", true, Reply::Failure(), {TaskError::Other("disk full")}, false,
         "UnsubscribeAsync encounted an error\ndisk full", 0},
        {"nested groups flattened", false, Reply::Failure(),
         {TaskError::Group({TaskError::Service(PushErrorCode::Network, "timed out"),
                            TaskError::Group({TaskError::Other("disk full")})}),
          TaskError::Service(PushErrorCode::Unknown, "gave up")},
         false,
         "SubscribeAsync encounted an error\nError.Network: timed out\ndisk full\n"
         "Error.Unknown: gave up",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held by reference, so the reply and errors set below go into the fake itself.
        auto& script = c.unsubscribe ? fakes_.push->unsubscribe : fakes_.push->subscribe;
        script.replies.Queue(c.reply);
        script.failure = c.failure;
        engine::LogCapture log;
        int answers = 0;
        // Starts as the opposite of what is expected, so a callback that does not set it cannot
        // pass.
        bool complete = !c.complete;
        std::optional<std::string> error;
        bool debugLineFirst = false;
        auto onFinish = [&](bool ok, const std::optional<std::string>& text) {
            ++answers;
            complete = ok;
            error = text;
            // The log is read from inside the callback, the one moment that shows whether the
            // outcome line was written before it or after. The capture is new for each row, so
            // earlier rows cannot disturb this.
            debugLineFirst = log.Contains("is completed") || log.Contains("encounted") ||
                             log.Contains("canceled");
        };
        if (c.unsubscribe)
            Notification::UnsubscribeAsync("all-vi", onFinish);
        else
            Notification::SubscribeAsync("all-vi", onFinish);
        // An answer due after three frames is delivered in the fourth. With no delay, no frame is
        // run here, which shows that the callback is not called from within the request itself.
        Frames(c.framesLate);
        EXPECT_EQ(answers, 0) << "not before its frame";
        Frames(1);
        EXPECT_EQ(answers, 1);
        Frames(3);
        EXPECT_EQ(answers, 1) << "once only";
        EXPECT_EQ(complete, c.complete);
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(debugLineFirst) << "the caller's callback runs before the debug line";
        std::string what = std::string(c.unsubscribe ? "Unsubscribe" : "Subscribe") + " all-vi";
        if (c.complete) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Info, what + " is completed"));
        } else {
            // The caller's error text and the logged one are the same.
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, *c.error));
        }
    }
}

TEST_F(NotificationTest, WithTheDebugSwitchOffTheModuleWritesNothing) {
    Notification::IsDebug = false;
    // A refused permission would normally log an error, so this gives the module something to keep
    // quiet about besides the token and the message.
    fakes_.push->permission.replies.Queue(Reply::Failure());
    engine::LogCapture log;
    Notification::Initialize(DeviceLanguage::German, vsdk::TimeZone::FixedOffset(60));
    fakes_.push->SendToken("token-0123456789");
    fakes_.push->SendMessage(Message("m1", services::PushNotification{"T", "B", {}}));
    Frames(3);
    // The switch silences the log and nothing else: topics are still subscribed and the token is
    // kept.
    EXPECT_EQ(fakes_.push->Topics("Subscribe"), (std::vector<std::string>{"all-de", "all-de1"}));
    EXPECT_EQ(Notification::Token(), "token-0123456789");
    // The streamed text is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
}

TEST_F(NotificationTest, PermissionIsAskedOncePerRunAndItsOutcomeLogged) {
    engine::LogCapture log;
    Notification::Initialize(DeviceLanguage::English, vsdk::TimeZone::FixedOffset(0));
    Notification::Initialize(DeviceLanguage::French, vsdk::TimeZone::FixedOffset(60));
    Frames(2);
    EXPECT_EQ(fakes_.push->calls,
              (std::vector<std::string>{"RequestPermission", "Subscribe all-en", "Subscribe all-en0"}))
        << "a second Initialize does nothing";
    // The line shows the pair as it was before this start subscribed anything. With nothing
    // stored, the code is blank and the hours are INT_MIN.
    EXPECT_EQ(log.Count("Initialize Notification: languageCode = en, timeZoneHours = 0, "
                        "SubscribedLanguageCode = , SubscribedTimeZoneHours = -2147483648"),
              1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Request IOS permission is completed"));

    RestartPushApp();
    fakes_.push->calls.clear();
    fakes_.push->permission.replies.Queue(Reply::Failure());
    // The next permission request fails with this error, yet the topics are still subscribed
    // below: they do not depend on the user's consent.
    fakes_.push->permission.failure = {TaskError::Service(PushErrorCode::Unauthorized, "denied")};
    log.Clear();
    Notification::Initialize(DeviceLanguage::English, vsdk::TimeZone::FixedOffset(0));
    Frames(2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "RequestPermissionAsync encounted an error\nError.Unauthorized: denied"));
    // The pair stored by the first run is still there after the restart.
    EXPECT_TRUE(log.Contains("SubscribedLanguageCode = en, SubscribedTimeZoneHours = 0"));
    EXPECT_EQ(fakes_.push->Topics("Subscribe"), (std::vector<std::string>{"all-en", "all-en0"}));
}

TEST_F(NotificationTest, TokensAndMessagesReachTheRelaysWithTheirLogLines) {
    const std::string token = "f00dcafe0123456789abcdef";
    std::vector<std::string> tokens;
    std::vector<services::PushMessage> messages;
    Notification::OnTokenReceived = [&](const std::string& t) { tokens.push_back(t); };
    Notification::OnMessageReceived = [&](const services::PushMessage& m) {
        messages.push_back(m);
    };
    engine::LogCapture log;
    Notification::Initialize(DeviceLanguage::English, vsdk::TimeZone::FixedOffset(0));
    // The token is sent after Initialize and reaches the relay in the next frame.
    fakes_.push->SendToken(token);
    Frames(1);
    EXPECT_EQ(tokens, std::vector<std::string>{token}) << "the relay gets it whole";
    EXPECT_EQ(Notification::Token(), token);
    // The log gets the first six characters and an ellipsis, and the loop below makes sure that no
    // line holds the full token.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "TokenReceived = f00dca…"));
    for (const engine::LogLine& line : log.Lines())
        EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;

    struct Case {
        services::PushMessage message;
        std::string logged;
    };
    // Data entries are logged in key order, so song comes before tab although tab was given first,
    // and each is followed by a comma and a space. A message without a notification has no title
    // or body in its line, and one without data has no data part.
    const std::vector<Case> cases = {
        {Message("m1", services::PushNotification{"Hello", "World", "MENU"},
                 {{"tab", "NEW"}, {"song", "tutorial"}}),
         "New message: id=m1, title=Hello, body=World\ndata: song=tutorial, tab=NEW, "},
        {Message("m2", {}, {{"k", "v"}}), "New message: id=m2, data: k=v, "},
        {Message("m3"), "New message: id=m3, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Both lists are emptied because one capture and one relay serve all rows, and each
        // message must give exactly one line and one delivery.
        log.Clear();
        messages.clear();
        fakes_.push->SendMessage(c.message);
        Frames(1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        std::vector<engine::LogLine> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.logged);
    }
}

TEST_F(NotificationTest, AnswersThatArriveAfterTheirRunEndedDoNothing) {
    StorePair("vi", 7);
    // A default applies to every request, so both unsubscriptions and the permission request stay
    // open.
    fakes_.push->unsubscribe.replies.SetDefault(Reply::Held());
    fakes_.push->permission.replies.SetDefault(Reply::Held());
    int tokens = 0;
    Notification::OnTokenReceived = [&](const std::string&) { ++tokens; };
    Notification::Initialize(DeviceLanguage::Vietnamese, vsdk::TimeZone::FixedOffset(540));
    Frames(2);
    ASSERT_EQ(fakes_.push->Topics("Unsubscribe").size(), 2u);

    // The app quits while the service is still busy; the answers come in anyway.
    RestartPushApp();
    fakes_.push->calls.clear();
    engine::LogCapture log;
    // Three answers come in late: the permission and the two unsubscriptions. The latter succeed,
    // which in a live run would lead on to subscribing all-vi9 and storing 9.
    EXPECT_EQ(fakes_.push->ReleaseHeld(), 3);
    fakes_.push->SendToken("late-token");
    Frames(3);
    EXPECT_TRUE(fakes_.push->calls.empty());
    EXPECT_FALSE(log.Contains("Unsubscribe Ok"));
    EXPECT_FALSE(log.Contains("TokenReceived"));
    EXPECT_EQ(tokens, 0);
    // Ending the run also removed the module's token listener, so the late token has nobody to
    // reach.
    EXPECT_EQ(fakes_.push->events().tokenListeners(), 0u);
    // The old pair stays stored, so the next start still sees a move from 7 to 9 and can carry it
    // out.
    EXPECT_EQ(Notification::SubscribedTimeZoneHours(), 7);
}

}  // namespace
}  // namespace push_test
