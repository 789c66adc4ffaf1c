// The push bootstrap: the dependency check decides whether push starts, a duplicate or a gone
// component does no harm, tokens reach the telemetry identity once online, and messages reach
// the telemetry server only while online, with the click action and whether the game was running.
#include "PushTestSupport.h"

#include "telemetry/NetManager.h"

#include <algorithm>
#include <vector>

namespace push_test {
namespace {

using services::DependencyStatus;
using telemetry::AccountManager;
using telemetry::NetManager;

// Drives the push bootstrap component frame by frame against scripted services and a scriptable
// telemetry peer, then checks what reached either side. Connect takes the client only as far as
// its cs_init_session request and OpenSession answers it, so a test can act in the gap where the
// client is connected but not yet online. Both use ASSERT, which leaves only the helper itself, so
// callers wrap them in ASSERT_NO_FATAL_FAILURE. Scripted replies and device values are set before
// AddBootstrap, and a token or message meant to be handled is sent once
// Notification::IsInitialized holds.
class PushBootstrapTest : public PushTest {
  protected:
    // Connects the telemetry client to the scriptable peer; the session waits for OpenSession.
    void Connect(Peer& peer) {
        // The peer keeps the requests of earlier connections. Counting them first makes the wait
        // below need a new one: if one is already there, only a size of 2 passes.
        size_t before = peer.Received("cs_init_session").size();
        UseFastReconnection();
        NetManager::Instance().Start(Url(peer.port()));
        ASSERT_TRUE(FramesUntil([&] { return Connected(); }));
        ASSERT_TRUE(
            FramesUntil([&] { return peer.Received("cs_init_session").size() > before; }));
    }
    void OpenSession(Peer& peer, int code = 57) {
        peer.Emit("sc_init_session", {{"status", 0}, {"message", "Success"}, {"code", code}});
        ASSERT_TRUE(FramesUntil([&] { return Online(); })) << "no session";
    }
};

TEST_F(PushBootstrapTest, TheDependencyCheckDecidesWhetherPushStarts) {
    struct Case {
        const char* name;
        DependencyStatus status;
        Reply reply;
        bool started;
        const char* logged;
    };
    // In the last row the fake's status is Available but the check itself fails. The logged
    // UnavailableOther is the value the component starts with, not the scripted one.
    const std::vector<Case> cases = {
        {"available", DependencyStatus::Available, Reply::Now(), true, nullptr},
        {"available, answered late", DependencyStatus::Available, Reply::After(5), true, nullptr},
        {"unavailable", DependencyStatus::UnavailableOther, Reply::Now(), false,
         "Could not resolve all PushService dependencies: UnavailableOther"},
        {"missing", DependencyStatus::UnavailableMissing, Reply::Now(), false,
         "Could not resolve all PushService dependencies: UnavailableMissing"},
        {"the check itself failed", DependencyStatus::Available, Reply::Failure(), false,
         "Could not resolve all PushService dependencies: UnavailableOther"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartPushApp();
        // The fakes outlive the restart, so calls left by a started row would break the empty-list
        // check of a later row that must not start.
        fakes_.push->calls.clear();
        fakes_.push->dependencyStatus = c.status;
        fakes_.push->dependencyScript.Queue(c.reply);
        fakes_.device->lang = DeviceLanguage::Vietnamese;
        // 420 minutes are 7 hours, which gives the topic all-vi7 beside the plain language topic
        // all-vi.
        fakes_.device->offsetMinutes = 420;
        engine::LogCapture log;
        push::PushServiceInitialize* bootstrap = AddBootstrap();
        EXPECT_EQ(bootstrap->dependencyStatus, DependencyStatus::UnavailableOther);
        // Eight frames leave room for the late row, whose reply is queued with After(5).
        Frames(8);

        EXPECT_EQ(Notification::IsInitialized(), c.started);
        EXPECT_EQ(static_cast<bool>(Notification::OnTokenReceived), c.started);
        EXPECT_EQ(static_cast<bool>(Notification::OnMessageReceived), c.started);
        if (c.started) {
            EXPECT_EQ(bootstrap->dependencyStatus, DependencyStatus::Available);
            // The device's own language and local zone.
            EXPECT_EQ(fakes_.push->Topics("Subscribe"),
                      (std::vector<std::string>{"all-vi", "all-vi7"}));
        } else {
            // The check is counted by dependencyScript and not listed in calls, so an empty list
            // means no permission request and no subscription followed it.
            EXPECT_TRUE(fakes_.push->calls.empty());
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.logged));
        }
    }
}

// The second copy is destroyed only at the end of its frame, so its own creation step still asks
// for the check. Two checks but one RequestPermission show that the doomed copy's answer starts
// nothing.
TEST_F(PushBootstrapTest, ADuplicateStillChecksButPushStartsOnce) {
    push::PushServiceInitialize* first = AddBootstrap("First");
    push::PushServiceInitialize* second = AddBootstrap("Second");
    Frames(1);
    EXPECT_EQ(push::PushServiceInitialize::Instance(), first);
    EXPECT_EQ(engine_->Find("Second"), nullptr) << "the copy is destroyed at the end of its frame";
    (void)second;
    Frames(4);
    EXPECT_EQ(fakes_.push->dependencyScript.calls(), 2);
    EXPECT_EQ(std::count(fakes_.push->calls.begin(), fakes_.push->calls.end(),
                         std::string("RequestPermission")),
              1);
}

TEST_F(PushBootstrapTest, ACheckAnsweredAfterItsComponentIsGoneDoesNothing) {
    // A held reply stays pending until ReleaseHeld, which lets the component be destroyed between
    // the question and its answer.
    fakes_.push->dependencyScript.Queue(Reply::Held());
    push::PushServiceInitialize* bootstrap = AddBootstrap();
    Frames(1);
    engine::Destroy(bootstrap->gameObject());
    Frames(1);
    // Exactly one released reply proves the check was really waiting. Without this, the test would
    // also pass if no check had been made.
    ASSERT_EQ(fakes_.push->ReleaseHeld(), 1);
    Frames(3);
    EXPECT_FALSE(Notification::IsInitialized());
    EXPECT_FALSE(Notification::OnTokenReceived);
    EXPECT_TRUE(fakes_.push->calls.empty());
}

TEST_F(PushBootstrapTest, ATokenIsStoredOnceTheTelemetrySessionIsOpen) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    struct Case {
        const char* name;
        bool beforeSession;
        std::string token;
    };
    const std::vector<Case> cases = {
        {"before the session", true, "token-before-0123456789abcdef"},
        {"during the session", false, "token-during-0123456789abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartPushApp();
        // Only properties is cleared here, not sets. The row that expects sets to be empty is the
        // first, before any session has written to it.
        fakes_.analytics->properties.clear();
        ASSERT_NO_FATAL_FAILURE(Connect(*peer));
        if (!c.beforeSession) {
            ASSERT_NO_FATAL_FAILURE(OpenSession(*peer));
        }
        AddBootstrap();
        ASSERT_TRUE(FramesUntil([] { return Notification::IsInitialized(); }));
        fakes_.push->SendToken(c.token);
        if (c.beforeSession) {
            // Nothing signals that a token was held back, so the test lets frames run for a while
            // before checking that it is known to Notification but not stored.
            FramesFor(300ms);
            EXPECT_EQ(Notification::Token(), c.token);
            EXPECT_FALSE(AccountManager::Instance().FcmToken()) << "not stored while offline";
            EXPECT_TRUE(fakes_.analytics->sets.empty());
            ASSERT_NO_FATAL_FAILURE(OpenSession(*peer));
        }
        // Checked once a frame from the moment it arrives: online, it is stored at once.
        ASSERT_TRUE(FramesUntil([&] { return AccountManager::Instance().FcmToken() == c.token; }));
        // 57 is OpenSession's default code; analytics receives it as text.
        EXPECT_EQ(fakes_.analytics->properties["code"], "57");
        EXPECT_EQ(engine::PreferenceStore::GetString(AccountManager::KeyFcmToken), c.token);
        // Ends this row's client, so the next row's Connect starts afresh against the same peer.
        NetManager::Destroy();
    }
}

TEST_F(PushBootstrapTest, MessagesWhileOnlineAreReportedWithClickAndRunningState) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    // Half-second frames: real time since start moves in exact steps, so 10.0 s is exact.
    runner_->SetFrameTime(0.5);
    ASSERT_NO_FATAL_FAILURE(Connect(*peer));
    ASSERT_NO_FATAL_FAILURE(OpenSession(*peer));
    AddBootstrap();
    ASSERT_TRUE(FramesUntil([] { return Notification::IsInitialized(); }));
    const double initTime = Notification::InitTime();

    struct Case {
        services::PushMessage message;
        double secondsAfterInit;
        const char* clicked;
        bool gameRunning;
    };
    // The 10.0 and 10.5 rows pin the limit: exactly ten seconds after the start still counts as
    // not running, one frame later counts as running. A notification without an action and a
    // message without a notification both report "None".
    const std::vector<Case> cases = {
        {Message("opened-the-app", services::PushNotification{"T", "B", "OPEN_MENU"}), 1.0,
         "OPEN_MENU", false},
        {Message("exactly-ten", services::PushNotification{"T", "B", {}}), 10.0, "None", false},
        {Message("data-only", {}, {{"tab", "NEW"}}), 10.5, "None", true},
        {Message("much-later", services::PushNotification{"", "", "PLAY"}), 30.0, "PLAY", true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.message.messageId);
        // Sent so that the frame that delivers it ends exactly that long after the start.
        while (engine::Time::realtimeAsDouble() + 0.5 < initTime + c.secondsAfterInit)
            Frame();
        // Comparing doubles with == works because half-second steps add up without rounding. It
        // also fails if the rows are not in rising order of time, since the clock cannot go back.
        ASSERT_EQ(engine::Time::realtimeAsDouble() + 0.5, initTime + c.secondsAfterInit);
        fakes_.push->SendMessage(c.message);
        Frame();
        // Records pile up on the peer over the rows, so message i must be the record at index i,
        // with i + 1 received in total.
        ASSERT_TRUE(peer->WaitForReceived("cs_fcm_received_log", i + 1));
        Json record = peer->Received("cs_fcm_received_log")[i];
        EXPECT_EQ(record["messageId"], c.message.messageId);
        EXPECT_EQ(record["buttonClicked"], c.clicked);
        EXPECT_EQ(record["gameRunning"], c.gameRunning);
    }
}

TEST_F(PushBootstrapTest, AMessageWhileOfflineIsNeverReported) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    // Sent before the bootstrap exists, so no message handler has been set by it yet.
    fakes_.push->SendMessage(Message("before-anything"));
    AddBootstrap();
    ASSERT_TRUE(FramesUntil([] { return Notification::IsInitialized(); }));
    ASSERT_NO_FATAL_FAILURE(Connect(*peer));
    fakes_.push->SendMessage(Message("connected-no-session"));
    // Lets the message be delivered while the session is still closed; opening it at once could
    // turn this into the online case.
    FramesFor(200ms);
    ASSERT_NO_FATAL_FAILURE(OpenSession(*peer));
    FramesFor(500ms);
    EXPECT_TRUE(peer->Received("cs_fcm_received_log").empty()) << "not later either";

    // Shows that the reporting path works in this very setup, so the empty list above means the
    // messages were dropped and not that nothing could arrive.
    fakes_.push->SendMessage(Message("online"));
    ASSERT_TRUE(FramesUntil([&] { return !peer->Received("cs_fcm_received_log").empty(); }));
    auto records = peer->Received("cs_fcm_received_log");
    // One record, carrying the last id, also rules out that the new message brought the two
    // earlier ones along.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["messageId"], "online");
}

}  // namespace
}  // namespace push_test
