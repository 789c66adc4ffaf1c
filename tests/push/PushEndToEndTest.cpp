// The whole road on a desktop: the game's own starters (telemetry and push) on a headless engine,
// the desktop push service with its inbox in the data folder, and the development telemetry
// peer. A token that comes before the session is stored once it opens and goes out with the next
// session; a message file dropped into the inbox reaches the peer as "cs_fcm_received_log".
#include "PushTestSupport.h"

#include "platform/services/desktop/DesktopAnalytics.h"
#include "platform/services/desktop/DesktopPushMessaging.h"
#include "platform/services/desktop/PushMessageFile.h"
#include "platform/services/desktop/PushToast.h"
#include "telemetry/NetMonobehavior.h"

#include <fstream>
#include <sstream>

namespace push_test {
namespace {

using services::desktop::DesktopAnalytics;
using services::desktop::DesktopPushMessaging;
using telemetry::AccountManager;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PushEndToEndTest : public PushTest {
  protected:
    void SetUp() override {
        PushTest::SetUp();
        fakes_.device->lang = DeviceLanguage::Vietnamese;
        fakes_.device->offsetMinutes = 420;
        InstallDesktopPush();
    }
    void TearDown() override {
        QuitGame();
        // The service's watch stops before the data folder goes.
        services::ServiceSet set = services::Installed();
        set.push.reset();
        set.analytics.reset();
        services::Install(set);
        PushTest::TearDown();
    }
    void InstallDesktopPush() {
        services::desktop::DesktopPushOptions options;
        options.dataFolder = dataDir_;
        options.scanInterval = 50ms;
        services::ServiceSet set = services::Installed();
        set.push = std::make_shared<DesktopPushMessaging>(options);
        set.analytics = std::make_shared<DesktopAnalytics>(dataDir_);
        services::Install(set);
    }
    void StartTelemetry(int port) {
        UseFastReconnection();
        auto* starter = engine_->CreateObject("NetMonobehavior")
                            ->AddComponent<telemetry::NetMonobehavior>();
        starter->uri = Url(port);
    }
};

TEST_F(PushEndToEndTest, AnInboxMessageReachesTheDevelopmentPeerAndTheTokenTheNextSession) {
    auto peer = Peer::DevelopmentPeer();
    ASSERT_TRUE(peer);
    AddBootstrap();
    ASSERT_TRUE(FramesUntil([] { return Notification::Token().has_value(); }));
    const std::string token = *Notification::Token();
    EXPECT_EQ(ReadAll(dataDir_ / "push-token"), token + "\n");

    // The session opens after the token came: it is stored then, and this session does not
    // carry it.
    StartTelemetry(peer->port());
    ASSERT_TRUE(FramesUntil([&] { return AccountManager::Instance().FcmToken() == token; }));
    ASSERT_FALSE(peer->Received("cs_init_session").empty());
    EXPECT_TRUE(peer->Received("cs_init_session")[0]["fcmToken"].is_null());
    const int code = AccountManager::Instance().Code();
    EXPECT_GE(code, 1000) << "the development peer's codes";

    Json topics = ReadJsonFile(dataDir_ / "push-topics.json");
    EXPECT_EQ(topics, Json::parse(R"({"topics": ["all-vi", "all-vi7"]})"));
    std::string analytics = ReadAll(dataDir_ / DesktopAnalytics::kFileName);
    ASSERT_FALSE(analytics.empty());
    Json property = Json::parse(analytics.substr(0, analytics.find('\n')), nullptr, false);
    EXPECT_EQ(property["name"], "code");
    EXPECT_EQ(property["value"], std::to_string(code));

    // Written beside the inbox and moved in, as a tool drops a file.
    services::PushMessage message{
        "spring-event-1", services::PushNotification{"New songs", "Three new songs", "MENU"},
        {{"tab", "NEW"}}};
    std::filesystem::path inbox = dataDir_ / "push-inbox";
    std::filesystem::create_directories(inbox);
    {
        std::ofstream out(dataDir_ / "message.json.part", std::ios::binary);
        out << services::desktop::PushMessageFileText(message);
    }
    std::filesystem::rename(dataDir_ / "message.json.part", inbox / "spring.json");
    ASSERT_TRUE(FramesUntil([&] { return !peer->Received("cs_fcm_received_log").empty(); }));
    Json record = peer->Received("cs_fcm_received_log")[0];
    EXPECT_EQ(record["messageId"], "spring-event-1");
    EXPECT_EQ(record["buttonClicked"], "MENU");
    EXPECT_FALSE(std::filesystem::exists(inbox / "spring.json")) << "taken out of the inbox";
    auto* toast = engine_->FindObjectOfType<services::desktop::PushToast>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->title(), "New songs");

    // The next start opens its session with the stored token.
    RestartPushApp();
    StartTelemetry(peer->port());
    ASSERT_TRUE(FramesUntil([&] { return peer->Received("cs_init_session").size() >= 2; }));
    EXPECT_EQ(peer->Received("cs_init_session")[1]["fcmToken"], token.substr(0, 6) + "…")
        << "the peer prints it shortened";
}

}  // namespace
}  // namespace push_test
