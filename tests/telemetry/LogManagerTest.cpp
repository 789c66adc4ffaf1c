// The log facade without a server: wire names and the case rule, each switch's off text, and
// every report built and dropped as "Not online" before a session.
#include "TelemetryTestSupport.h"

namespace telemetry_test {
namespace {

using namespace telemetry;

// Checks the static log facade while no session exists. The name tests need no fixture and compare
// the wire text of enumerations and lowered strings. The fixture tests call the reports through
// LogManager and see the effect in the captured log, the fake services, the message queue and the
// cache file. A report first meets its switch in LogConfig: when that is off one warning is
// logged, otherwise the record is built and then dropped for want of a session.
class LogManagerTest : public TelemetryTest {};

TEST(LogManagerNames, EnumerationsHaveTheirWireForms) {
    EXPECT_EQ(WireName(LevelDifficulty::Easy), "easy");
    EXPECT_EQ(WireName(LevelDifficulty::Normal), "normal");
    EXPECT_EQ(WireName(LevelDifficulty::Hard), "hard");
    // A value outside the enumeration is written as its number, so 3 gives "3" and -1 gives "-1",
    // and no name is made up for it.
    EXPECT_EQ(WireName(static_cast<LevelDifficulty>(3)), "3");
    EXPECT_EQ(WireName(static_cast<LevelDifficulty>(-1)), "-1");
    EXPECT_EQ(WireName(PassLevelStatus::Fail), "fail");
    EXPECT_EQ(WireName(PassLevelStatus::Pass), "pass");
    EXPECT_EQ(WireName(PassLevelStatus::FailAfterPassed), "failafterpassed");
    EXPECT_EQ(WireName(PassLevelStatus::Repass), "repass");
    EXPECT_EQ(WireName(static_cast<PassLevelStatus>(17)), "17");
    // Ad types and outcomes keep their capitals, while the level names above are all lower case.
    EXPECT_EQ(WireName(AdsType::RewardedVideo), "RewardedVideo");
    EXPECT_EQ(WireName(AdsType::Interstitial), "Interstitial");
    EXPECT_EQ(WireName(static_cast<AdsType>(2)), "2");
    EXPECT_EQ(WireName(AdsStatus::Open), "Open");
    EXPECT_EQ(WireName(AdsStatus::Fail), "Fail");
    EXPECT_EQ(WireName(AdsStatus::Success), "Success");
    EXPECT_EQ(WireName(static_cast<AdsStatus>(3)), "3");
}

TEST(LogManagerNames, LowerCaseIsInvariantPerCharacter) {
    // Letters are mapped one by one, including those of several UTF-8 bytes. The dotted capital İ
    // becomes a plain i, bytes that are not valid UTF-8 pass through unchanged, and a missing
    // string stays missing instead of becoming empty.
    const std::vector<std::pair<OptionalString, OptionalString>> cases = {
        {"Gold_Coin-X9", "gold_coin-x9"},
        {"ÉCLAIR Ñandú", "éclair ñandú"},
        {"ΑΒΓ ΔΩ", "αβγ δω"},
        {"ПРИВЕТ Ёж", "привет ёж"},
        {"ŁÓDŹ Ÿ", "łódź ÿ"},
        {"İ", "i"},
        {"日本 😀", "日本 😀"},
        {std::string("bad \xff\xc3 bytes", 12), std::string("bad \xff\xc3 bytes", 12)},
        {"", ""},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(LowerInvariant(in), out) << in.value_or("<none>");
}

TEST_F(LogManagerTest, EachSwitchOffLogsItsTextAndSendsNothing) {
    struct Case {
        // Points at the static switch itself, so the loop can turn off a different one for each
        // row. Two rows share LogAds, because opening an ad and updating its outcome depend on the
        // same switch.
        bool* switchFlag;
        const char* text;
        std::function<void()> report;
    };
    const std::vector<Case> cases = {
        {&LogConfig::LogLevel, "Server Config Turn Off Log Level",
         [] { LogManager::LogLevel(1, LevelDifficulty::Hard, 2, PassLevelStatus::Pass, "a"); }},
        {&LogConfig::LogInApp, "Server Config Turn Off Log In-App",
         [] { LogManager::LogInApp("p", "t", "k", "USD", "0.99", "shop", 1); }},
        {&LogConfig::LogResource, "Server Config Turn Off Log Resource",
         [] { LogManager::LogResource("earn", "coin", "c", "COIN", 1, 1, 0, 1, std::nullopt); }},
        {&LogConfig::LogAds, "Server Config Turn Off Log Ads",
         [] { LogManager::LogAds(AdsType::Interstitial, "a", "s", "n", "w", 1); }},
        {&LogConfig::LogAds, "Server Config Turn Off Log Ads",
         [] { LogManager::UpdateLogAds(AdsStatus::Success); }},
        {&LogConfig::LogTimeLoadGame, "Server Config Turn Off Log Time Load Game",
         [] { LogManager::LogTimeLoadGame(1500, 1); }},
        {&LogConfig::LogSessionMode, "Server Config Turn Off Log Session Mode",
         [] { LogManager::LogSessionMode("story", 1, 2, 3, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Reset has to come before the flag is cleared: it undoes the previous row, and in the
        // other order it would undo this one.
        LogConfig::Reset();
        *c.switchFlag = false;
        // Capturing starts just before the call, so the single expected line can come only from
        // the report.
        engine::LogCapture log;
        c.report();
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Warning);
        EXPECT_EQ(log.Lines()[0].text, c.text);
    }
    // With the ads switch off no ad session id is drawn.
    EXPECT_EQ(fakes_.uuids->drawn, 0);
}

TEST_F(LogManagerTest, BeforeASessionEveryReportIsBuiltThenDroppedAsNotOnline) {
    engine::LogCapture log;
    LogManager::LogLevel(12, LevelDifficulty::Normal, 95, PassLevelStatus::FailAfterPassed, "");
    LogManager::LogInApp("p", "t", "k", "USD", "0.99", "shop", 1);
    LogManager::LogResource("earn", "coin", "c", "COIN", 1, 1, 0, 1, std::nullopt);
    LogManager::LogAds(AdsType::RewardedVideo, "a", "s", "n", "w", 1);
    LogManager::UpdateLogAds(AdsStatus::Open);
    LogManager::LogTimeLoadGame(1500, 1);
    LogManager::LogSessionMode("story", 1, 2, 3, 4);
    // Seven reports were made above, each giving one such line.
    EXPECT_EQ(log.Count("<color=#0092cc>VorvelSDK: Not online</color>"), 7u);
    // The type name of each record in the log shows that it was built before it was dropped.
    for (const char* type : {"CSLevelLog", "CSInAppLog", "CSResourceLog", "CSAdLog",
                             "CSUpdateAdLog", "CSLoadGameLog", "CSSessionModeLog"})
        EXPECT_TRUE(log.Contains(std::string("<color=#0092cc>") + type + "</color>")) << type;
    EXPECT_TRUE(NetManager::Instance().QueuedImportantMessages().empty());
    EXPECT_FALSE(std::filesystem::exists(CacheFile())) << "not important: nothing is cached";
}

}  // namespace
}  // namespace telemetry_test
