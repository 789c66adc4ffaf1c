// Whole songs on the play screen, through the game's headless run, with the hooks in the play
// scene: the development telemetry peer receives each song's "cs_level_log" (lost and won) and
// the "cs_ad_log" of the interstitial the result panel asks for.
#include "AdsTestSupport.h"
#include "app/PlayRun.h"
#include "automation/Run.h"
#include "platform/engine/Resources.h"

#include <fmt/format.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace ads_test {
namespace {

using telemetry_test::Peer;

class AdsPlayScreenTest : public AdsTest {
  protected:
    void SetUp() override {
        AdsTest::SetUp();
        engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    }
    void TearDown() override {
        engine::Resources::SetRoot({});
        AdsTest::TearDown();
    }
    int Play(app::PlayOptions o) {
        std::ostringstream out, err;
        const int status = automation::RunPlay(o, out, err);
        engine_->MakeCurrent();
        EXPECT_EQ(status, 0) << err.str();
        // The run quits as the result shows: what the ad network still had to say goes with it.
        services::mainThread().Clear();
        return status;
    }
};

TEST_F(AdsPlayScreenTest, ASongsResultAndItsInterstitialReachThePeer) {
    auto peer = Peer::DevelopmentPeer();
    ASSERT_TRUE(peer);
    telemetry_test::UseFastReconnection();
    telemetry::NetManager::Instance().Start(telemetry_test::Url(peer->port()));
    ASSERT_TRUE(FramesUntil([&] { return Online(); })) << "no session";

    app::PlayOptions o;
    o.headless = true;
    o.song = "tutorial";  // number 1 in the catalogue, at easy
    o.diff = 0;
    o.quitAfterResult = true;
    // Nothing pressed: the song is lost.
    o.touchesFile = (dataDir_ / "no-touches.txt").string();
    std::ofstream(o.touchesFile) << "";
    Play(o);
    ASSERT_TRUE(peer->WaitForReceived("cs_level_log", 1));
    ASSERT_TRUE(peer->WaitForReceived("cs_ad_log", 1));

    o.touchesFile.clear();
    o.autoplay = true;
    Play(o);
    ASSERT_TRUE(peer->WaitForReceived("cs_level_log", 2));
    ASSERT_TRUE(peer->WaitForReceived("cs_ad_log", 2));

    auto levels = peer->Received("cs_level_log");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0]["status"], "fail");
    EXPECT_EQ(levels[1]["status"], "pass");
    for (const Json& level : levels) {
        EXPECT_EQ(level["level"], 1);
        EXPECT_EQ(level["difficulty"], "normal");
        EXPECT_EQ(level["where"], "");
    }
    // Lost within the song; won at its end (the tutorial runs 84 s).
    EXPECT_GT(levels[0]["duration"].get<int>(), 0);
    EXPECT_LT(levels[0]["duration"].get<int>(), levels[1]["duration"].get<int>());
    EXPECT_GE(levels[1]["duration"].get<int>(), 80);
    for (const Json& ad : peer->Received("cs_ad_log")) {
        EXPECT_EQ(ad["type"], "Interstitial");
        EXPECT_EQ(ad["level"], 0);
    }
}

TEST_F(AdsPlayScreenTest, APracticeRunReportsWherePracticeAndShowsNoInterstitial) {
    auto peer = Peer::DevelopmentPeer();
    ASSERT_TRUE(peer);
    telemetry_test::UseFastReconnection();
    telemetry::NetManager::Instance().Start(telemetry_test::Url(peer->port()));
    ASSERT_TRUE(FramesUntil([&] { return Online(); })) << "no session";

    app::PlayOptions o;
    o.headless = true;
    o.song = "tutorial";
    o.diff = 0;
    o.quitAfterResult = true;
    o.autoplay = true;
    o.practiceRate = 0.75f;
    Play(o);
    ASSERT_TRUE(peer->WaitForReceived("cs_level_log", 1));
    auto levels = peer->Received("cs_level_log");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0]["status"], "pass");
    EXPECT_EQ(levels[0]["where"], "practice");
    // The tutorial's 84 s at three quarters speed.
    EXPECT_GE(levels[0]["duration"].get<int>(), 107);
    // Nothing asked for an ad: a while later still no ad record.
    FramesFor(std::chrono::milliseconds(1500));
    EXPECT_TRUE(peer->Received("cs_ad_log").empty());
}

}  // namespace
}  // namespace ads_test
