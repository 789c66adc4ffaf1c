// The ad manager's records at the development telemetry peer on loopback: each ad arrives as
// one "cs_ad_log" and one "cs_update_ad_log" sharing its sessionId.
#include "AdsTestSupport.h"

namespace ads_test {
namespace {

using telemetry_test::Peer;
using telemetry_test::Url;

class AdsPeerTest : public AdsTest {};

TEST_F(AdsPeerTest, EachAdArrivesAsOneRecordAndOneOutcomeWithOneSessionId) {
    auto peer = Peer::DevelopmentPeer();
    ASSERT_TRUE(peer);
    telemetry_test::UseFastReconnection();
    telemetry::NetManager::Instance().Start(Url(peer->port()));
    ASSERT_TRUE(FramesUntil([&] { return Online(); })) << "no session";

    Ads().finish = {FakeAdMediation::Finish::Kind::WatchToEnd, 2};
    int rewards = 0;
    Manager().ShowRewardedAds([&] { ++rewards; }, nullptr, "menu", 7, true);
    // Each ad is waited for until its outcome arrives, because a request made while another ad
    // shows would build no record.
    ASSERT_TRUE(FramesUntil([&] { return peer->Received("cs_update_ad_log").size() >= 1; }));
    EXPECT_EQ(rewards, 1);

    Ads().finish = {FakeAdMediation::Finish::Kind::CloseEarly, 2};
    Manager().ShowRewardedAds(nullptr, nullptr, "menu", 8, true);
    ASSERT_TRUE(FramesUntil([&] { return peer->Received("cs_update_ad_log").size() >= 2; }));

    // The fake is still set to CloseEarly, yet this outcome is expected to be Success: an
    // interstitial has no reward to miss, so its close is enough.
    Manager().ShowInterstitialAd(nullptr, nullptr, "", 0);
    ASSERT_TRUE(FramesUntil([&] { return peer->Received("cs_update_ad_log").size() >= 3; }));
    // Time for a surplus record to arrive; without it the exact counts of three could pass before
    // a duplicate came in.
    FramesFor(std::chrono::milliseconds(300));

    auto shown = peer->Received("cs_ad_log");
    auto outcomes = peer->Received("cs_update_ad_log");
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_EQ(outcomes.size(), 3u);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"RewardedVideo", "Success"}, {"RewardedVideo", "Fail"}, {"Interstitial", "Success"}};
    // Records are matched by position, which holds because the ads ran one after another.
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i]["type"], expected[i].first);
        EXPECT_EQ(outcomes[i]["status"], expected[i].second);
        EXPECT_EQ(outcomes[i]["sessionId"], shown[i]["sessionId"]);
        // A repeated sessionId would join the outcome of one ad to the record of another.
        if (i > 0) {
            EXPECT_NE(shown[i]["sessionId"], shown[i - 1]["sessionId"]);
        }
    }
    EXPECT_EQ(shown[0]["level"], 7);
    EXPECT_EQ(shown[0]["adWhere"], "menu");
    EXPECT_EQ(shown[2]["adWhere"], "");
}

}  // namespace
}  // namespace ads_test
