// What the server's records change (account code, log switches, remote configuration), the
// persisted identity across restarts, and what the log shows of a record and its push token.
#include "TelemetryTestSupport.h"
#include "platform/settings.h"
#include "telemetry/CSRecords.h"
#include "telemetry/WireLog.h"

namespace telemetry_test {
namespace {

using namespace telemetry;

// Feeds server records as JSON text straight into NetManager, without a peer, and checks the state
// they leave behind. A record ends up in one of three places: the account manager, the static
// LogConfig switches or the remote configuration. RestartApp separates what is stored from what is
// only held: account values and the remote configuration come back from the PreferenceStore, while
// the switches return to true. LogCapture shows what was logged from the moment it is created, so
// each test creates it just before the step it looks at.
class ServerSettingsTest : public TelemetryTest {
  protected:
    void Receive(const char* json) { NetManager::Instance().HandleServerEvent(Json::parse(json)); }
};

TEST_F(ServerSettingsTest, IdentityIsCachedAndSurvivesARestart) {
    auto& account = AccountManager::Instance();
    EXPECT_EQ(account.Code(), -1);
    EXPECT_FALSE(account.DeviceId());
    EXPECT_FALSE(account.FcmToken());
    EXPECT_FALSE(account.Country());
    EXPECT_EQ(account.Platform(), "android") << "every platform but the iPhone says android";

    account.Code(57);
    account.DeviceId("UnSupported");
    account.FcmToken("tok");
    account.Country("VN");
    RestartApp();
    // The instance is fetched again after the restart, so these reads come from what the setters
    // stored and not from values held before it.
    auto& again = AccountManager::Instance();
    EXPECT_EQ(again.Code(), 57);
    EXPECT_EQ(again.DeviceId(), "UnSupported");
    EXPECT_EQ(again.FcmToken(), "tok");
    EXPECT_EQ(again.Country(), "VN");

    // A stored -1 is no code: it is looked up again on every read, so a later write shows.
    again.Code(-1);
    EXPECT_EQ(again.Code(), -1);
    // Writes to the store behind the manager's back. The getter sees 12 only because the -1 before
    // it was not kept as a cached answer; a real code such as 57 is cached.
    engine::PreferenceStore::SetInt(AccountManager::KeyCode, 12);
    EXPECT_EQ(again.Code(), 12);
}

TEST_F(ServerSettingsTest, SessionAnswerStoresTheAccountCodeEvenWithoutOne) {
    Receive(R"(["sc_init_session",{"code":812}])");
    EXPECT_EQ(AccountManager::Instance().Code(), 812);
    EXPECT_EQ(engine::PreferenceStore::GetInt(AccountManager::KeyCode), 812);
    // A record without a code decodes to 0, and that 0 is stored over the 812. It does not fall
    // back to -1, the value that means no code.
    Receive(R"(["sc_init_session",{"status":0}])");
    EXPECT_EQ(AccountManager::Instance().Code(), 0);
}

TEST_F(ServerSettingsTest, ClientConfigSetsAllSevenSwitchesEachTime) {
    // The mix of true and false shows that each key reaches its own switch, since two swapped keys
    // with different values would fail.
    Receive(
        R"(["sc_client_config",{"logAd":false,"logLevel":false,"logInapp":true,"logResource":false,
        "logTimeLoadGame":true,"logSessionMode":false,"updateAccount":false}])");
    EXPECT_FALSE(LogConfig::LogAds);
    EXPECT_FALSE(LogConfig::LogLevel);
    EXPECT_TRUE(LogConfig::LogInApp);
    EXPECT_FALSE(LogConfig::LogResource);
    EXPECT_TRUE(LogConfig::LogTimeLoadGame);
    EXPECT_FALSE(LogConfig::LogSessionMode);
    EXPECT_FALSE(LogConfig::UpdateAccount);

    engine::LogCapture log;
    // The switch is tested before the record is built, so the warning is logged and the record's
    // type name never is.
    LogManager::LogLevel(1, LevelDifficulty::Easy, 10, PassLevelStatus::Pass, "menu");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Server Config Turn Off Log Level"));
    EXPECT_FALSE(log.Contains("CSLevelLog")) << "nothing is built or sent";

    // The next configuration replaces every switch, the ones it leaves out too.
    Receive(R"(["sc_client_config",{"logLevel":true}])");
    EXPECT_TRUE(LogConfig::LogLevel);
    // logInapp was true in the first record and is missing from the second, so false here shows
    // that a missing key means off and not unchanged.
    EXPECT_FALSE(LogConfig::LogInApp);

    // The switches are not persisted: a restart turns all seven back on until the server sends a
    // new configuration.
    RestartApp();
    EXPECT_TRUE(LogConfig::LogAds && LogConfig::LogLevel && LogConfig::LogInApp &&
                LogConfig::LogResource && LogConfig::LogTimeLoadGame && LogConfig::LogSessionMode &&
                LogConfig::UpdateAccount);
}

TEST_F(ServerSettingsTest, RemoteConfigMergesTheMapOverTheRecordAndKeepsIt) {
    // A fresh install stores the default at its first read.
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 0.0f);
    // This must follow the read above, because that read is what writes the default under the key.
    ASSERT_TRUE(engine::PreferenceStore::HasKey(RemoteConfigManager::REMOTE_CONFIG_KEY));
    // Both sides are parsed first, so spacing and the difference between 0 and 0.0 do not matter.
    EXPECT_EQ(
        Json::parse(engine::PreferenceStore::GetString(RemoteConfigManager::REMOTE_CONFIG_KEY)),
        Json::parse(R"({"coinUpdateLevelBase":0})"));

    // The record says 2 and the map says 3 for the same key; the map is laid over the record, so 3
    // is applied and stored.
    Receive(R"(["sc_remote_config",{"remoteConfigData":{"coinUpdateLevelBase":2},
        "mapKeyValue":{"coinUpdateLevelBase":3}}])");
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 3.0f);
    RestartApp();
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 3.0f)
        << "read back from the store";

    // Keys the map does not have keep the record's value; text converts as the server means it.
    Receive(
        R"(["sc_remote_config",{"remoteConfigData":{"coinUpdateLevelBase":4},"mapKeyValue":{"x":1}}])");
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 4.0f);
    Receive(
        R"(["sc_remote_config",{"remoteConfigData":{"coinUpdateLevelBase":4},"mapKeyValue":{"coinUpdateLevelBase":"5.5"}}])");
    // The text "5.5" is converted to a number. 5.5 is exact in a float, so plain equality holds.
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 5.5f);

    // Without the record the merge starts from a default one.
    Receive(R"(["sc_remote_config",{"mapKeyValue":{"coinUpdateLevelBase":6}}])");
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 6.0f);
    Receive(R"(["sc_remote_config",{"remoteConfigData":null,"mapKeyValue":{}}])");
    // A null record counts as a missing one and the empty map adds nothing, so the default 0
    // replaces the 6 applied just before.
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 0.0f);

    // A value that cannot convert changes nothing, held or stored.
    RemoteConfigData kept{7};
    // 7 differs from both the default 0 and the record's 1, so a merge that applied only the
    // record before failing on the map would show.
    RemoteConfigManager::Config(kept);
    engine::LogCapture log;
    Receive(
        R"(["sc_remote_config",{"remoteConfigData":{"coinUpdateLevelBase":1},"mapKeyValue":{"coinUpdateLevelBase":"lots"}}])");
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 7.0f);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Remote config not applied"));
    // The first check saw the held value; the restart forces the second to read the stored one.
    RestartApp();
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 7.0f);
}

TEST_F(ServerSettingsTest, AStoredRemoteConfigThatCannotBeReadIsReplacedByTheDefault) {
    // The bad text is planted before the first read. That read yields the default and also writes
    // it back, so the next start finds valid JSON.
    engine::PreferenceStore::SetString(RemoteConfigManager::REMOTE_CONFIG_KEY, "{not json");
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 0.0f);
    EXPECT_EQ(
        Json::parse(engine::PreferenceStore::GetString(RemoteConfigManager::REMOTE_CONFIG_KEY)),
        Json::parse(R"({"coinUpdateLevelBase":0})"));
}

TEST_F(ServerSettingsTest, ReceivedRecordsAreLoggedAndBadOnesDroppedWithOneLine) {
    engine::LogCapture log;
    Receive(R"(["sc_ad_log",{"sessionId":"s-9","status":0}])");
    auto lines = log.Lines();
    // An accepted record logs exactly three lines: the second is the type name and the third holds
    // the record's JSON. The assertion also guards the indexing below.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, engine::LogLevel::Warning);
        EXPECT_TRUE(line.text.starts_with("<color=#779933>") && line.text.ends_with("</color>"))
            << line.text;
    }
    EXPECT_EQ(lines[1].text, "<color=#779933>SCAdLog</color>");
    EXPECT_NE(lines[2].text.find(R"("sessionId":"s-9")"), std::string::npos);

    log.Clear();
    Receive(R"(["sc_init_session",{"code":"not a number"}])");
    // One line instead of three means the decoding failed before any of the usual lines were
    // logged, and the account code stays untouched.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("dropped the server record 'sc_init_session'"),
              std::string::npos)
        << log.Lines()[0].text;
    EXPECT_EQ(AccountManager::Instance().Code(), -1);
}

TEST_F(ServerSettingsTest, ThePushTokenIsShortenedInTheLogOnly) {
    // A token longer than six characters keeps its first six; a shorter one shows nothing but the
    // ellipsis, so it is never printed whole. Characters are counted, not bytes: seven é take 14
    // bytes in UTF-8 and are cut after 12, never inside a character.
    const std::vector<std::pair<std::string, std::string>> tokens = {
        {"fOq3Zk9:APA91bHxyz-long-token", "fOq3Zk…"},
        {"abcdefg", "abcdef…"},
        {"abcdef", "…"},
        {"", "…"},
        {"ééééééé", "éééééé…"},
    };
    for (const auto& [token, shown] : tokens)
        EXPECT_EQ(WireLog::ShortenedToken(token), shown) << token;

    const std::string token = "fOq3Zk9:APA91bHxyz-long-token";
    // The token is stored before the record is created, so the opening carries it.
    AccountManager::Instance().FcmToken(token);
    engine::LogCapture log;
    CSInitSession opening;
    opening.Send(false);
    // Without this flag the loop would also pass on an empty log, where no line contains the
    // token.
    bool sawRecord = false;
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
        if (line.text.find(R"("fcmToken":"fOq3Zk…")") != std::string::npos) {
            sawRecord = true;
            // Every other member shows as it is.
            EXPECT_NE(line.text.find(R"("deviceModel":"Fake Model 1")"), std::string::npos);
        }
    }
    EXPECT_TRUE(sawRecord);
    EXPECT_EQ(opening.ToJson()["fcmToken"], token) << "the record itself keeps the whole token";
}

TEST(TelemetryUrlSetting, TakesEndpointUrlsAndRefusesWhatCouldNeverConnect) {
    // Only the text check of the setting is exercised, so no fixture or connection is needed.
    const auto& spec = engine::settings::telemetryUrl.spec;
    engine::SettingValue value;
    // These cover the four schemes, a bracketed IPv6 host, the highest port 65535, a missing port
    // and a bare root path.
    for (const char* good : {"http://127.0.0.1:7350/publish/", "https://logs.example.com/publish/",
                             "ws://[::1]:80/publish/", "wss://host:65535/a/b/", "http://host/"}) {
        EXPECT_TRUE(engine::Settings::ParseText(spec, good, value)) << good;
    }
    // Each entry breaks one rule: no closing slash, a foreign scheme, an empty host, port 0, a
    // port above 65535, a port that is no number, user info, a query, a space, no scheme, and
    // empty text.
    for (const char* bad :
         {"http://127.0.0.1:7350/publish", "ftp://host/publish/", "http:///publish/",
          "http://host:0/publish/", "http://host:70000/publish/", "http://host:port/publish/",
          "http://user@host/publish/", "http://host/publish/?x=1", "http://ho st/publish/",
          "127.0.0.1:7350/publish/", ""}) {
        EXPECT_FALSE(engine::Settings::ParseText(spec, bad, value)) << bad;
    }
}

}  // namespace
}  // namespace telemetry_test
