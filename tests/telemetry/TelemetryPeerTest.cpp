// The telemetry client against a real npm socket.io server on loopback: the handshake, the
// session rule, the offline queue draining, the server's settings taking effect, the facade's
// wire strings, a server that dies and comes back, and an orderly quit.
#include "TelemetryTestSupport.h"
#include "telemetry/CSRecords.h"
#include "telemetry/NetMonobehavior.h"

#include <algorithm>

namespace telemetry_test {
namespace {

using namespace telemetry;

// Runs the telemetry client against a peer process over a real socket and compares what the peer
// received with what the client holds, stores and logs. TestPeer leaves the session opening
// unanswered until OpenSession emits the answer, while DevelopmentPeer answers by itself. A client
// is first Connected and becomes Online only after sc_init_session arrives. The client advances
// only while frames run, so waits go through FramesUntil, FramesFor or Arrived. Tests start
// NetManager directly through StartClient, or set the uri of the NetMonobehavior starter and let
// the frames do the rest.
class TelemetryPeerTest : public TelemetryTest {
  protected:
    // Connects the manager directly (without the starter) to the peer.
    void StartClient(const Peer& peer) {
        // The reconnection settings are put in place before Start, so the connection is made under
        // them.
        UseFastReconnection();
        NetManager::Instance().Start(Url(peer.port()));
    }
    // The scriptable peer answers the session opening only when told to.
    void OpenSession(Peer& peer, int code = 57) {
        // The connection must be up first, because the next wait compares against the id of the
        // connected socket.
        ASSERT_TRUE(FramesUntil([&] { return Connected(); }));
        // The opening is matched by socket id, not just by name, so one left over from a client
        // before RestartApp does not satisfy the wait.
        ASSERT_TRUE(
            FramesUntil([&] { return peer.ReceivedFrom("cs_init_session", OurSocketId()); }));
        peer.Emit("sc_init_session", {{"status", 0}, {"message", "Success"}, {"code", code}});
        ASSERT_TRUE(FramesUntil([&] { return Online(); })) << "no session";
    }
    // Runs the game's frames until the peer has received `count` events of the name.
    bool Arrived(const Peer& peer, const std::string& event, size_t count = 1) {
        // The peer's list keeps growing across client restarts, so a test that expects a second
        // event must ask for a total of 2.
        return FramesUntil([&] { return peer.Received(event).size() >= count; });
    }
    std::string OurSocketId() { return NetManager::Instance().Connection()->DefaultSocket().Id(); }
};

TEST_F(TelemetryPeerTest, TheHandshakeCarriesItsQueryInOrder) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    // One device state and the exact query text it must produce.
    struct Case {
        int offsetMinutes;
        services::DeviceLanguage language;
        int storedCode;
        const char* query;
    };
    // The timezone is in whole hours, cut toward zero: 330 minutes is 5.5 hours and gives 5, -210
    // is -3.5 and gives -3, 345 gives 5 and -30 gives 0. Rounding down would give -4 and -1 for
    // the negative ones.
    const std::vector<Case> cases = {
        {330, services::DeviceLanguage::English, -1,
         "version=1.2.3&platform=android&timezone=5&language=English&code=-1"},
        {-210, services::DeviceLanguage::SerboCroatian, -1,
         "version=1.2.3&platform=android&timezone=-3&language=SerboCroatian&code=-1"},
        {345, services::DeviceLanguage::ChineseTraditional, 57,
         "version=1.2.3&platform=android&timezone=5&language=ChineseTraditional&code=57"},
        {-30, services::DeviceLanguage::Unknown, 0,
         "version=1.2.3&platform=android&timezone=0&language=Unknown&code=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        RestartApp();
        fakes_.device->offsetMinutes = c.offsetMinutes;
        fakes_.device->lang = c.language;
        // A stored code survives RestartApp, so the cases that expect -1 must come before the one
        // that stores 57.
        if (c.storedCode != -1)
            AccountManager::Instance().Code(c.storedCode);
        // One peer serves all the cases, so the wait looks for a connection beyond those already
        // counted.
        size_t before = peer->Connections().size();
        StartClient(*peer);
        ASSERT_TRUE(FramesUntil([&] { return peer->Connections().size() > before; }));
        // The whole URL is compared as text, which makes the order of the parameters part of the
        // check. The EIO and transport parameters of Engine.IO follow the client's own.
        EXPECT_EQ(peer->Connections().back()["url"],
                  std::string("/publish/?") + c.query + "&EIO=4&transport=websocket");
    }
}

TEST_F(TelemetryPeerTest, TheSessionOpensOnConnectAndAgainWhenTheDeviceIdArrivesLater) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    // A fresh install: the advertising id answers only after the connection is up.
    fakes_.advertisingId->script.Queue(services::fake::Reply::Held());
    StartClient(*peer);
    ASSERT_TRUE(FramesUntil([&] { return Connected(); }));
    // That nothing was sent can only be shown by letting time pass; these frames give a premature
    // opening the chance to arrive.
    FramesFor(300ms);
    EXPECT_TRUE(peer->Received("cs_init_session").empty()) << "no device id, no session opening";

    // The result 1 shows that exactly one request for the id was waiting.
    ASSERT_EQ(fakes_.advertisingId->ReleaseHeld(), 1);
    ASSERT_TRUE(FramesUntil([&] { return !peer->Received("cs_init_session").empty(); }));
    Json opening = peer->Received("cs_init_session")[0];
    EXPECT_EQ(opening["deviceId"], fakes_.advertisingId->id);
    // The peer has not answered any opening, so there is no account code yet.
    EXPECT_EQ(opening["code"], -1);
    EXPECT_EQ(opening["gameId"], "com.rhythmgame.test");
    EXPECT_EQ(opening["platform"], "android");
    EXPECT_EQ(opening["screenWidth"], 1280);
    EXPECT_EQ(opening["systemMemorySize"], 4096);
    EXPECT_TRUE(opening["fcmToken"].is_null());
    EXPECT_TRUE(opening["clientTime"].is_number_integer());

    // The next run knows the id: the opening goes out as soon as the socket connects.
    RestartApp();
    StartClient(*peer);
    // The first run's opening is still in the peer's list at index 0, so this run's is the second.
    ASSERT_TRUE(Arrived(*peer, "cs_init_session", 2));
    EXPECT_EQ(peer->Received("cs_init_session")[1]["deviceId"], fakes_.advertisingId->id);
    EXPECT_EQ(fakes_.advertisingId->script.calls(), 1) << "a stored id is not asked for again";
}

TEST_F(TelemetryPeerTest, WithoutAnAdvertisingIdTheDeviceIsUnSupported) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    fakes_.advertisingId->supported = false;
    StartClient(*peer);
    ASSERT_TRUE(Arrived(*peer, "cs_init_session"));
    EXPECT_EQ(peer->Received("cs_init_session")[0]["deviceId"], "UnSupported");
    EXPECT_EQ(engine::PreferenceStore::GetString(AccountManager::KeyDeviceId), "UnSupported");
}

TEST_F(TelemetryPeerTest, RecordsBeforeTheSessionAnswerAreDroppedAsNotOnline) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    StartClient(*peer);
    ASSERT_TRUE(Arrived(*peer, "cs_init_session"));
    ASSERT_TRUE(Connected());
    EXPECT_FALSE(Online()) << "connected is not online";
    engine::LogCapture log;
    // This record is not an important one, so without a session it is dropped and not queued.
    LogManager::LogLevel(1, LevelDifficulty::Easy, 30, PassLevelStatus::Fail, "before");
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "<color=#0092cc>VorvelSDK: Not online</color>"));

    // Both waits inside are already satisfied here, so this goes straight on to emitting the
    // answer.
    OpenSession(*peer, 57);
    EXPECT_EQ(AccountManager::Instance().Code(), 57);
    LogManager::LogLevel(2, LevelDifficulty::Easy, 40, PassLevelStatus::Pass, "after");
    ASSERT_TRUE(Arrived(*peer, "cs_level_log"));
    // Extra frames give the dropped record time to turn up, so the size check below means
    // something.
    FramesFor(200ms);
    auto levels = peer->Received("cs_level_log");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0]["where"], "after");
    // Each record is accounted for: the first dropped, the second handed to the socket.
    const NetManager::SendCounts counts = NetManager::Instance().Counts("cs_level_log");
    // Counts are kept per event name: of the two level records one was dropped and one emitted,
    // and none went through the queue.
    EXPECT_EQ(counts.dropped, 1u);
    EXPECT_EQ(counts.emitted, 1u);
    EXPECT_EQ(counts.queued, 0u);
    // Asking for a name that was never sent gives zero counts.
    EXPECT_EQ(NetManager::Instance().Counts("cs_no_such_log").emitted, 0u);
}

TEST_F(TelemetryPeerTest, ImportantRecordsWaitInTheCacheAndGoOutWithTheNextSession) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    // The previous run left one record in the cache.
    CSUpdateAdLog("earlier-run", "Open").Send(true);
    // The stamp is taken before the restart to compare with what finally reaches the peer.
    int64_t earlierStamp = NetManager::Instance().QueuedImportantMessages().front()->clientTime;
    RestartApp();
    // With the clock five minutes on, a record stamped again when loaded or sent would no longer
    // match earlierStamp.
    fakes_.device->clock += std::chrono::minutes(5);

    StartClient(*peer);
    ASSERT_TRUE(Arrived(*peer, "cs_init_session"));
    // The socket is connected but the session is not open, so an important record goes to the
    // cache where an ordinary one would be dropped.
    CSAdLog("this-run", "RewardedVideo", "ad", "house", "video", "menu", 4).Send(true);
    // The file is read before any session opens, which shows that the record is on disk as soon as
    // Send returns.
    Json cached = ReadJsonFile(CacheFile());
    ASSERT_EQ(cached["records"].size(), 2u) << "appended behind the earlier run's record";
    EXPECT_EQ(cached["records"][0]["record"]["sessionId"], "earlier-run");
    EXPECT_EQ(cached["records"][1]["record"]["sessionId"], "this-run");
    FramesFor(200ms);
    EXPECT_TRUE(peer->Received("cs_ad_log").empty());

    // The session answer, not the connection, is what releases the queue.
    OpenSession(*peer);
    ASSERT_TRUE(Arrived(*peer, "cs_ad_log"));
    ASSERT_TRUE(Arrived(*peer, "cs_update_ad_log"));
    auto outcome = peer->Received("cs_update_ad_log")[0];
    EXPECT_EQ(outcome["sessionId"], "earlier-run");
    EXPECT_EQ(outcome["clientTime"], earlierStamp) << "a cached record keeps its creation time";
    EXPECT_EQ(peer->Received("cs_ad_log")[0]["adWhere"], "menu");
    // In the queue's order: the earlier run's record first.
    auto lines = peer->process().Lines();
    auto at = [&](const char* name) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const Json& l) { return l.value("name", "") == name; });
    };
    // Both names are known to be present, since the Arrived checks passed; a missing one would
    // compare as the end position.
    EXPECT_LT(at("cs_update_ad_log"), at("cs_ad_log"));
    // Draining leaves a file with an empty list, so a restart would not send the records a second
    // time.
    EXPECT_EQ(ReadJsonFile(CacheFile())["records"], Json::array()) << "drained";
}

TEST_F(TelemetryPeerTest, ClientConfigSwitchesAKindOffUntilTheAppRestarts) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    StartClient(*peer);
    OpenSession(*peer);
    // All seven keys are given because a missing one counts as false; logAd in particular must
    // stay on for the ad record below.
    peer->Emit("sc_client_config", {{"logAd", true},
                                    {"logLevel", false},
                                    {"logInapp", true},
                                    {"logResource", true},
                                    {"logTimeLoadGame", true},
                                    {"logSessionMode", true},
                                    {"updateAccount", true}});
    ASSERT_TRUE(FramesUntil([] { return !LogConfig::LogLevel; }));
    engine::LogCapture log;
    LogManager::LogLevel(3, LevelDifficulty::Hard, 50, PassLevelStatus::Pass, "switched off");
    // The ad record follows the level record on the same connection, so once it has arrived, a
    // level record that had been sent would be due too.
    LogManager::LogAds(AdsType::Interstitial, "a", "house", "panel", "win", 3);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Server Config Turn Off Log Level"));
    ASSERT_TRUE(Arrived(*peer, "cs_ad_log"));
    FramesFor(200ms);
    EXPECT_TRUE(peer->Received("cs_level_log").empty());

    // The restart brings the switch back, and this time the peer sends no configuration to turn it
    // off.
    RestartApp();
    EXPECT_TRUE(LogConfig::LogLevel);
    StartClient(*peer);
    OpenSession(*peer);
    LogManager::LogLevel(4, LevelDifficulty::Hard, 50, PassLevelStatus::Pass, "on again");
    ASSERT_TRUE(Arrived(*peer, "cs_level_log"));
    // Index 0 is the second run's record, because the one from the first run never left the
    // client.
    EXPECT_EQ(peer->Received("cs_level_log")[0]["where"], "on again");
}

TEST_F(TelemetryPeerTest, RemoteConfigMapWinsOverTheRecordAndIsKept) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    StartClient(*peer);
    // Connected is enough here: configuration records are applied without an open session.
    ASSERT_TRUE(FramesUntil([&] { return Connected(); }));
    engine::LogCapture log;
    peer->Emit("sc_remote_config", {{"status", 0},
                                    {"remoteConfigData", {{"coinUpdateLevelBase", 2}}},
                                    {"mapKeyValue", {{"coinUpdateLevelBase", 3}}}});
    ASSERT_TRUE(
        FramesUntil([] { return RemoteConfigManager::Config().coinUpdateLevelBase == 3.0f; }));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "<color=#779933>SCRemoteConfig</color>"));
    // The merged value is stored, not the record as received, which said 2.
    EXPECT_EQ(
        Json::parse(engine::PreferenceStore::GetString(RemoteConfigManager::REMOTE_CONFIG_KEY)),
        Json::parse(R"({"coinUpdateLevelBase":3.0})"));
    // Records the client cannot decode are dropped and the connection goes on.
    peer->Emit("sc_client_config", {{"logAd", "maybe"}});
    // Sent right behind the undecodable record, so when the 4 shows up the bad one has already
    // been handled and the checks below need no further wait.
    peer->Emit("sc_remote_config", {{"remoteConfigData", {{"coinUpdateLevelBase", 4}}}});
    ASSERT_TRUE(
        FramesUntil([] { return RemoteConfigManager::Config().coinUpdateLevelBase == 4.0f; }));
    // The failed record left the switches alone; "maybe" turned nothing off.
    EXPECT_TRUE(LogConfig::LogAds);
    EXPECT_EQ(log.Count("dropped the server record 'sc_client_config'"), 1u);
    EXPECT_TRUE(Connected());
}

TEST_F(TelemetryPeerTest, TheFacadeSendsItsWireStrings) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    StartClient(*peer);
    OpenSession(*peer);
    LogManager::UpdateLogAds(AdsStatus::Open);  // before any ad
    LogManager::LogLevel(12, LevelDifficulty::Normal, 95, PassLevelStatus::FailAfterPassed, "");
    // Values outside the enums are sent as their decimal numbers, so 7 and 9 arrive as the texts
    // "7" and "9". The missing place reads back as null, unlike the empty string of the record
    // before.
    LogManager::LogLevel(7, static_cast<LevelDifficulty>(7), 1, static_cast<PassLevelStatus>(9),
                         std::nullopt);
    LogManager::LogAds(AdsType::Interstitial, "ad-1", "house", "panel", "win", 12);
    // An outcome takes the session id of the latest ad, so this update and the next both belong to
    // ad-1; the ad logged after them gets a new id.
    LogManager::UpdateLogAds(AdsStatus::Success);
    LogManager::UpdateLogAds(static_cast<AdsStatus>(5));
    LogManager::LogAds(static_cast<AdsType>(4), "ad-2", "house", "video", "menu", 13);
    LogManager::LogResource("Earn", "Coin", "GoldBAR", "USD", 5, 12, 10, 15, std::nullopt);
    // The waits are per event name, each for the full number sent, so the indexing below is in
    // range.
    ASSERT_TRUE(Arrived(*peer, "cs_update_ad_log", 3));
    ASSERT_TRUE(Arrived(*peer, "cs_ad_log", 2));
    ASSERT_TRUE(Arrived(*peer, "cs_level_log", 2));
    ASSERT_TRUE(Arrived(*peer, "cs_resource_log"));

    auto levels = peer->Received("cs_level_log");
    EXPECT_EQ(levels[0]["difficulty"], "normal");
    EXPECT_EQ(levels[0]["status"], "failafterpassed");
    EXPECT_EQ(levels[0]["where"], "");
    EXPECT_EQ(levels[1]["difficulty"], "7");
    EXPECT_EQ(levels[1]["status"], "9");
    EXPECT_TRUE(levels[1]["where"].is_null());

    auto ads = peer->Received("cs_ad_log");
    auto outcomes = peer->Received("cs_update_ad_log");
    EXPECT_EQ(outcomes[0]["sessionId"], "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(ads[0]["sessionId"], "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(ads[0]["type"], "Interstitial");
    // Equal ids tie the outcome to its ad; the peer has nothing else to match them by in these
    // checks.
    EXPECT_EQ(outcomes[1]["sessionId"], ads[0]["sessionId"]);
    EXPECT_EQ(outcomes[1]["status"], "Success");
    EXPECT_EQ(outcomes[2]["sessionId"], ads[0]["sessionId"]);
    EXPECT_EQ(outcomes[2]["status"], "5");
    EXPECT_EQ(ads[1]["sessionId"], "00000000-0000-4000-8000-000000000002");
    EXPECT_EQ(ads[1]["type"], "4");

    // Flow type, item type and item id are lowered, so GoldBAR becomes goldbar, while the currency
    // keeps its case.
    auto resource = peer->Received("cs_resource_log")[0];
    EXPECT_EQ(resource["flowType"], "earn");
    EXPECT_EQ(resource["itemType"], "coin");
    EXPECT_EQ(resource["itemId"], "goldbar");
    EXPECT_EQ(resource["currency"], "USD");
    EXPECT_TRUE(resource["detail"].is_null());
}

TEST_F(TelemetryPeerTest, ThePushTokenGoesWholeOnTheWireAndShortInTheLog) {
    auto peer = Peer::TestPeer();
    ASSERT_TRUE(peer);
    const std::string token = "dGVzdC1wdXNoLXRva2VuOkFQQTkxYkg";
    // Stored before the client starts, so the very first opening already carries the token.
    AccountManager::Instance().FcmToken(token);
    engine::LogCapture log;
    StartClient(*peer);
    ASSERT_TRUE(Arrived(*peer, "cs_init_session"));
    EXPECT_EQ(peer->Received("cs_init_session")[0]["fcmToken"], token);
    EXPECT_TRUE(log.Contains(R"("fcmToken":"dGVzdC…")"));
    // The search covers each line logged since before the start, not only the one showing the
    // record.
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
}

// The server goes away five times in one session and comes back on the same port: each time the
// client reconnects naming its previous socket, opens a new session, and no frame waits.
TEST_F(TelemetryPeerTest, APeerKilledAndRestartedFiveTimesGetsANewSessionEachTime) {
    auto peer = Peer::DevelopmentPeer();
    ASSERT_TRUE(peer);
    // The port is remembered because each replacement peer must listen where the client keeps
    // trying.
    const int port = peer->port();
    UseFastReconnection();
    NetMonobehavior* starter = NetMonobehavior::Instance();
    ASSERT_NE(starter, nullptr);
    // No explicit Start is needed: the starter connects to this address once frames run, so it
    // must be set before the first frame.
    starter->uri = Url(port);

    // The longest single frame over the whole test, filled in by the lambda below.
    std::chrono::steady_clock::duration slowest{};
    // Like FramesUntil, but times each RunFrame by itself. The sleep and the predicate stay
    // outside the measurement, so a long frame means that the game's own thread was held up.
    auto timedFramesUntil = [&](const std::function<bool()>& pred) {
        auto deadline = std::chrono::steady_clock::now() + kWait;
        for (;;) {
            auto start = std::chrono::steady_clock::now();
            runner_->RunFrame();
            slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
            if (pred())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
    };

    ASSERT_TRUE(timedFramesUntil([&] { return Online(); }));
    for (int restart = 1; restart <= 5; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        // Must be read before the kill, since the next connection has a different id.
        std::string previousId = OurSocketId();
        ASSERT_FALSE(previousId.empty());
        peer->Kill();
        ASSERT_TRUE(timedFramesUntil([&] { return !Connected(); }));
        EXPECT_FALSE(Online());
        engine::LogCapture log;
        // Dropped while the server is down, which is why the first level record the new peer sees
        // further on is "up".
        LogManager::LogLevel(restart, LevelDifficulty::Easy, 1, PassLevelStatus::Pass, "down");
        EXPECT_TRUE(log.Contains("VorvelSDK: Not online"));
        // The client keeps trying while the server is down.
        auto downUntil = std::chrono::steady_clock::now() + 400ms;
        // The predicate only watches the clock; the frames run for 400 ms so that reconnection
        // attempts fail against a closed port.
        timedFramesUntil([&] { return std::chrono::steady_clock::now() > downUntil; });
        // A new process starts with empty lists, so the checks below need no counts from earlier
        // rounds.
        peer = Peer::DevelopmentPeer(port);
        ASSERT_TRUE(peer);
        ASSERT_TRUE(timedFramesUntil([&] { return Online(); }));
        ASSERT_TRUE(Arrived(*peer, "cs_init_session"));
        auto handshakes = peer->Connections();
        ASSERT_FALSE(handshakes.empty());
        // The reconnecting client names its old socket in the session parameter of the handshake,
        // yet is given a new id.
        EXPECT_EQ(handshakes.back()["query"].value("session", ""), previousId);
        EXPECT_NE(OurSocketId(), previousId);
        LogManager::LogLevel(restart, LevelDifficulty::Easy, 1, PassLevelStatus::Pass, "up");
        ASSERT_TRUE(Arrived(*peer, "cs_level_log"));
        EXPECT_EQ(peer->Received("cs_level_log")[0]["where"], "up");
    }
    // A frame that waited on the network would take a connection timeout; none came near.
    EXPECT_LT(slowest, 2s);
}

TEST_F(TelemetryPeerTest, QuittingRightAfterALevelRecordStillDeliversIt) {
    auto peer = Peer::DevelopmentPeer();
    ASSERT_TRUE(peer);
    NetMonobehavior::Instance()->uri = Url(peer->port());
    ASSERT_TRUE(FramesUntil([&] { return Online(); }));
    // A burst, so that records still wait behind the one on the wire when the quit comes.
    constexpr int kRecords = 200;
    for (int i = 1; i <= kRecords; ++i)
        LogManager::LogLevel(i, LevelDifficulty::Hard, 88, PassLevelStatus::Pass, "song");
    // A place of its own tells the final record apart from the 200 before it, so both loss and
    // order can be checked.
    LogManager::LogLevel(21, LevelDifficulty::Hard, 88, PassLevelStatus::Pass, "last song");
    auto start = std::chrono::steady_clock::now();
    // The quit waits for pending records to go out, but only up to a limit; the 5 s here is the
    // test's margin around it.
    QuitGame();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the quit's wait is bounded";
    // The process ends here: nothing runs the connection any more.
    telemetry::NetManager::Destroy();
    // Waits on the peer alone instead of running frames as Arrived does, so the records must
    // already have left the client. The total is 200 + 1 = 201.
    ASSERT_TRUE(peer->WaitForReceived("cs_level_log", kRecords + 1, 10s))
        << peer->Received("cs_level_log").size() << " arrived";
    EXPECT_EQ(peer->Received("cs_level_log").back()["where"], "last song");
}

// The development peer as a developer uses it: it shows the handshake and the session opening,
// answers with a code, and its configuration commands take effect in the game.
TEST_F(TelemetryPeerTest, TheDevelopmentPeerAnswersAndConfiguresTheGame) {
    auto peer = Peer::DevelopmentPeer();
    ASSERT_TRUE(peer);
    // Set before the first frame, so the opening includes it.
    AccountManager::Instance().FcmToken("abcdefghijklmnopqrstuvwxyz");
    NetMonobehavior::Instance()->uri = Url(peer->port());
    engine::LogCapture log;
    ASSERT_TRUE(FramesUntil([&] { return Online(); }));
    auto handshake = peer->Connections().at(0);
    EXPECT_EQ(handshake["query"]["platform"], "android");
    // Query values are text, hence "-1" in quotes. The handshake goes out before the session
    // answer delivers the code 1000.
    EXPECT_EQ(handshake["query"]["code"], "-1");
    ASSERT_TRUE(Arrived(*peer, "cs_init_session"));
    EXPECT_EQ(peer->Received("cs_init_session")[0]["fcmToken"], "abcdef…")
        << "the peer's output shortens the token too";
    EXPECT_EQ(AccountManager::Instance().Code(), 1000);
    EXPECT_TRUE(log.Contains("Start Connect With: " + Url(peer->port())));

    peer->Command("client-config logAd=false logSessionMode=false");
    ASSERT_TRUE(FramesUntil([] { return !LogConfig::LogAds; }));
    // No second wait is needed: one record sets the switches together, so once LogAds is off this
    // one is too.
    EXPECT_FALSE(LogConfig::LogSessionMode);
    // The command names only two switches. The client reads a missing key as false, so the peer
    // itself must send logLevel as true for this to hold.
    EXPECT_TRUE(LogConfig::LogLevel);
    EXPECT_TRUE(log.Contains("<color=#779933>SCClientConfig</color>"));

    peer->Command("remote-config coinUpdateLevelBase=3");
    ASSERT_TRUE(
        FramesUntil([] { return RemoteConfigManager::Config().coinUpdateLevelBase == 3.0f; }));

    // The switch left on above lets this record through, so the configured client still delivers.
    LogManager::LogLevel(5, LevelDifficulty::Normal, 70, PassLevelStatus::Repass, "menu");
    ASSERT_TRUE(Arrived(*peer, "cs_level_log"));
    EXPECT_EQ(peer->Received("cs_level_log")[0]["status"], "repass");
}

}  // namespace
}  // namespace telemetry_test
