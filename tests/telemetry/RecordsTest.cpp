// The telemetry wire records: each outgoing record's JSON form (names, types, nulls), the creation
// stamp against a scripted clock and zone, and the decoding of the server's records.
#include "TelemetryTestSupport.h"
#include "telemetry/CSRecords.h"
#include "telemetry/CoreEvents.h"
#include "telemetry/SCRecords.h"
#include "telemetry/ServerRecords.h"

#include <functional>

namespace telemetry_test {
namespace {

using namespace telemetry;

// 2027-01-15 08:00:00 UTC, with 250 µs that the stamp must cut off.
const auto kNow =
    services::DeviceInfo::Clock::time_point{std::chrono::microseconds{1'800'000'000'000'250LL}};
// The expected stamp for kNow: 1800000000000250 microseconds divided by 1000, with the remainder
// of 250 dropped.
constexpr int64_t kNowMs = 1'800'000'000'000LL;

// Fixes the clock at kNow and the zone at UTC, so a new record is stamped kNowMs until a test
// moves either of them.
class RecordsTest : public TelemetryTest {
  protected:
    void SetUp() override {
        // The base set-up runs first, so that it cannot overwrite the clock and zone chosen here.
        TelemetryTest::SetUp();
        fakes_.device->clock = kNow;
        fakes_.device->offsetMinutes = 0;
    }
};

struct JsonCase {
    const char* name;
    // Builds the record when its row is run and returns it through the base class, so that one
    // table can hold records of different classes.
    std::function<std::unique_ptr<CSMessage>()> make;
    const char* event;
    const char* json;  // with clientTime = kNowMs
};

TEST_F(RecordsTest, EveryOutgoingRecordHasItsJsonFormAndEventName) {
    // A missing string is written as null and an empty one stays "", as the where member shows in
    // the first two rows. The load time of 5000000000 does not fit in 32 bits, so that member has
    // to be wider. On a fresh install the session opening has code -1 and null for the device id
    // and the push token.
    const std::vector<JsonCase> cases = {
        {"level",
         [] { return std::make_unique<CSLevelLog>(12, "normal", 95, "failafterpassed", ""); },
         CoreEvents::CS_LEVEL_LOG,
         R"({"level":12,"difficulty":"normal","duration":95,"status":"failafterpassed","where":"","clientTime":1800000000000})"},
        {"level, empty", [] { return std::make_unique<CSLevelLog>(); }, CoreEvents::CS_LEVEL_LOG,
         R"({"level":0,"difficulty":null,"duration":0,"status":null,"where":null,"clientTime":1800000000000})"},
        {"in-app",
         [] {
             return std::make_unique<CSInAppLog>("gems_100", "T-1", "tok", "USD", std::nullopt,
                                                 "shop", 4);
         },
         CoreEvents::CS_INAPP_LOG,
         R"({"productId":"gems_100","transactionId":"T-1","purchaseToken":"tok","currencyCode":"USD","price":null,"where":"shop","level":4,"clientTime":1800000000000})"},
        {"resource without detail",
         [] {
             return std::make_unique<CSResourceLog>("earn", "coin", "gold", "COIN", 5, 3, 10, 15,
                                                    std::nullopt);
         },
         CoreEvents::CS_RESOURCE_LOG,
         R"({"flowType":"earn","itemType":"coin","itemId":"gold","currency":"COIN","amount":5,"level":3,"valueBefore":10,"valueAfter":15,"detail":null,"clientTime":1800000000000})"},
        {"resource with detail",
         [] {
             // The amount may be negative, and values in the detail map stay text: "2" is not
             // turned into a number.
             return std::make_unique<CSResourceLog>("spend", "skin", "red", std::nullopt, -2, 1, 7,
                                                    5, StringMap{{"from", "menu"}, {"n", "2"}});
         },
         CoreEvents::CS_RESOURCE_LOG,
         R"({"flowType":"spend","itemType":"skin","itemId":"red","currency":null,"amount":-2,"level":1,"valueBefore":7,"valueAfter":5,"detail":{"from":"menu","n":"2"},"clientTime":1800000000000})"},
        {"ad",
         [] {
             return std::make_unique<CSAdLog>("s-1", "Interstitial", "a", "house", "panel", "win",
                                              9);
         },
         CoreEvents::CS_AD_LOG,
         R"({"sessionId":"s-1","type":"Interstitial","adId":"a","adSource":"house","adName":"panel","adWhere":"win","level":9,"clientTime":1800000000000})"},
        {"ad outcome", [] { return std::make_unique<CSUpdateAdLog>("s-1", "Success"); },
         CoreEvents::CS_UPDATE_AD_LOG,
         R"({"sessionId":"s-1","status":"Success","clientTime":1800000000000})"},
        {"load time", [] { return std::make_unique<CSLoadGameLog>(5'000'000'000LL, 2); },
         CoreEvents::CS_LOAD_GAME_LOG,
         R"({"timeLoadGame":5000000000,"level":2,"clientTime":1800000000000})"},
        {"session mode",
         [] {
             return std::make_unique<CSSessionModeLog>("story", 1'700'000'000'000LL,
                                                       1'700'000'060'000LL, 60, 8);
         },
         CoreEvents::CS_SESSION_MODE_LOG,
         R"({"mode":"story","startTime":1700000000000,"endTime":1700000060000,"duration":60,"maxPassedLevel":8,"clientTime":1800000000000})"},
        {"push received",
         [] { return std::make_unique<CSFCMReceivedLog>("m-1", std::nullopt, true); },
         "cs_fcm_received_log",
         R"({"messageId":"m-1","buttonClicked":null,"gameRunning":true,"clientTime":1800000000000})"},
        {"topic answer", [] { return std::make_unique<CSSubscribeTopicRsp>(); },
         CoreEvents::CS_SUBSCRIBE_TOPIC_RSP,
         R"({"topicName":null,"subscribe":false,"success":false,"clientTime":1800000000000})"},
        {"force update", [] { return std::make_unique<CSForceUpdateVersion>(); },
         CoreEvents::CS_FORCE_UPDATE_VERSION, R"({"clientTime":1800000000000})"},
        {"force close", [] { return std::make_unique<CSForceClose>(); }, CoreEvents::CS_FORCE_CLOSE,
         R"({"clientTime":1800000000000})"},
        {"session opening on a fresh install", [] { return std::make_unique<CSInitSession>(); },
         CoreEvents::CS_INIT_SESSION,
         R"({"code":-1,"gameId":"com.rhythmgame.test","deviceId":null,"platform":"android","appVersion":"1.2.3","deviceName":"Test Device","deviceOS":"FakeOS 1.0","fcmToken":null,"deviceModel":"Fake Model 1","screenWidth":1280,"screenHeight":720,"systemMemorySize":4096,"clientTime":1800000000000})"},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CSMessage> record = c.make();
        EXPECT_EQ(record->GetEvent(), c.event);
        // Dumps compare types too: 5 and 5.0 differ, null and "" differ.
        EXPECT_EQ(record->ToJson().dump(), Json::parse(c.json).dump());
        // A record reads back from its own form, as the offline cache needs.
        std::unique_ptr<CSMessage> copy = record->Clone();
        std::string error;
        ASSERT_TRUE(copy->FromJson(record->ToJson(), &error)) << error;
        // The form includes clientTime, so this also requires the copy to keep the stamp of the
        // original and not take one of its own.
        EXPECT_EQ(copy->ToJson(), record->ToJson());
    }
}

TEST_F(RecordsTest, SessionOpeningCarriesTheStoredIdentity) {
    auto& account = AccountManager::Instance();
    // The identity has to be stored before the opening is created below, because the record takes
    // its values on construction.
    account.Code(57);
    account.DeviceId("UnSupported");
    account.FcmToken("push-token-1");
    fakes_.device->runtime = services::RuntimePlatform::IPhone;
    CSInitSession opening;
    EXPECT_EQ(opening.code, 57);
    EXPECT_EQ(opening.deviceId, "UnSupported");
    EXPECT_EQ(opening.fcmToken, "push-token-1");
    // The platform follows the runtime reported by the device: IPhone gives "ios", whereas the
    // unchanged fake in the table above gives "android".
    EXPECT_EQ(opening.platform, "ios");
}

TEST_F(RecordsTest, ClientTimeIsLocalWallClockMillisecondsAtCreation) {
    struct Zone {
        int offsetMinutes;
        int64_t aheadOfUtcMs;
    };
    // The offset is added to UTC: 420 minutes are 25200000 ms ahead, and -210 minutes are 12600000
    // ms behind. The zones of -210 and 345 minutes also cover offsets that are not whole hours.
    for (Zone z : {Zone{0, 0}, Zone{420, 7 * 3'600'000LL}, Zone{-210, -12'600'000LL},
                   Zone{345, 20'700'000LL}}) {
        SCOPED_TRACE(z.offsetMinutes);
        fakes_.device->offsetMinutes = z.offsetMinutes;
        // Created inside the loop, after the offset is set, because a record made earlier would
        // carry the previous zone.
        CSLevelLog record;
        EXPECT_EQ(record.clientTime, kNowMs + z.aheadOfUtcMs);
    }

    fakes_.device->offsetMinutes = 60;
    CSLevelLog first;
    // Moves the clock by one second between the two records. Both have the same zone offset, so it
    // cancels out and the difference is 1000 ms.
    fakes_.device->clock += std::chrono::seconds(1);
    CSLevelLog second;
    // Stamped when made, not when sent: sending the later one first changes nothing.
    second.Send(false);
    first.Send(false);
    EXPECT_EQ(second.clientTime - first.clientTime, 1000);
}

TEST_F(RecordsTest, ServerRecordsDecodeOntoTheirClasses) {
    std::string why;
    // A packet is a list with the event name first and one object with the members second.
    auto init = ServerRecords::Decode(
        Json::parse(R"(["sc_init_session",{"status":0,"message":"Success"}])"), why);
    ASSERT_TRUE(init) << why;
    // Casting to a reference throws when the class is different, so the cast also checks which
    // record the event name selected.
    EXPECT_EQ(dynamic_cast<SCInitSession&>(*init).code, 0) << "a missing code keeps its default";
    EXPECT_EQ(init->ToString(), "SCInitSession: Success");

    // The switches are a mix of true and false, so that a key tied to the wrong member can show
    // up. The unknown member is skipped without failing the record.
    auto config = ServerRecords::Decode(
        Json::parse(R"(["sc_client_config",{"logAd":true,"logLevel":false,"logInapp":true,
            "logResource":false,"logTimeLoadGame":true,"logSessionMode":false,"updateAccount":true,
            "timeServer":1800000000123,"unknownMember":[1,2]}])"),
        why);
    ASSERT_TRUE(config) << why;
    auto& c = dynamic_cast<SCClientConfig&>(*config);
    EXPECT_TRUE(c.logAd && c.logInapp && c.logTimeLoadGame && c.updateAccount);
    EXPECT_FALSE(c.logLevel || c.logResource || c.logSessionMode);
    // The server time needs 64 bits, being far above the 32-bit maximum.
    EXPECT_EQ(c.timeServer, 1800000000123);

    auto remote = ServerRecords::Decode(
        Json::parse(R"(["sc_remote_config",{"remoteConfigData":{"coinUpdateLevelBase":2},
            "mapKeyValue":{"n":3,"s":"x","b":true,"z":null,"o":{"k":[1]},"a":[1,"2"]}}])"),
        why);
    ASSERT_TRUE(remote) << why;
    auto& r = dynamic_cast<SCRemoteConfig&>(*remote);
    ASSERT_TRUE(r.remoteConfigData);
    EXPECT_EQ(r.remoteConfigData->coinUpdateLevelBase, 2.0f);
    // The size is checked before the lookups, because [] would add a missing key. The null entry
    // counts too: it is kept as a value, not dropped.
    ASSERT_EQ(r.mapKeyValue.size(), 6u);
    EXPECT_EQ(r.mapKeyValue["n"], 3);
    EXPECT_EQ(r.mapKeyValue["s"], "x");
    EXPECT_EQ(r.mapKeyValue["b"], true);
    EXPECT_TRUE(r.mapKeyValue["z"].is_null());
    EXPECT_EQ(r.mapKeyValue["o"], Json::parse(R"({"k":[1]})"));
    EXPECT_EQ(r.mapKeyValue["a"], Json::parse(R"([1,"2"])"));

    // An empty object is enough for each event, so no member is required, and the decoded record
    // has to report the name it was chosen by.
    for (const std::string& event : ServerRecords::EventNames()) {
        SCOPED_TRACE(event);
        auto record = ServerRecords::Decode(Json::array({event, Json::object()}), why);
        ASSERT_TRUE(record) << why;
        EXPECT_EQ(record->GetEvent(), event);
    }
    // Pins the number of events the client understands; adding or removing one means changing it
    // here.
    EXPECT_EQ(ServerRecords::EventNames().size(), 9u);
}

TEST_F(RecordsTest, ServerRecordsThatCannotBeDecodedAreRefused) {
    // Starts with one level and wraps it kMaxDepth + 2 times, giving kMaxDepth + 3 levels. That is
    // beyond the limit even before the outer mapKeyValue object is added.
    std::string deep = "{}";
    for (int i = 0; i < ServerRecords::kMaxDepth + 2; ++i)
        deep = R"({"x":)" + deep + "}";
    // The message alone is one character longer than the limit, so the record is too large however
    // the rest is counted.
    Json huge = {{"message", std::string(ServerRecords::kMaxBytes + 1, 'a')}};
    // 4294967296 is 2 to the power of 32 and would turn into 0 if cut to 32 bits, so it has to be
    // refused and not shortened. Switches are strict as well: the number 1 does not pass for true,
    // unlike in the general map conversion, where a bool field accepts numbers.
    const std::vector<std::pair<const char*, Json>> cases = {
        {"a code that is text", Json::parse(R"(["sc_init_session",{"code":"abc"}])")},
        {"a code beyond 32 bits", Json::parse(R"(["sc_init_session",{"code":4294967296}])")},
        {"a switch that is a number", Json::parse(R"(["sc_client_config",{"logAd":1}])")},
        {"a map that is a list", Json::parse(R"(["sc_remote_config",{"mapKeyValue":[1]}])")},
        {"no argument", Json::parse(R"(["sc_ad_log"])")},
        {"an argument that is not an object", Json::parse(R"(["sc_ad_log","text"])")},
        {"a name no record has", Json::parse(R"(["sc_update_account_rsp",{}])")},
        {"nested too deeply",
         Json::array({"sc_remote_config", Json::parse(R"({"mapKeyValue":)" + deep + "}")})},
        {"too large", Json::array({"sc_ad_log", huge})},
    };
    for (const auto& [name, packet] : cases) {
        SCOPED_TRACE(name);
        // Declared anew for each row, so a reason found below cannot be left over from the row
        // before.
        std::string why;
        EXPECT_FALSE(ServerRecords::Decode(packet, why));
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
}  // namespace telemetry_test
