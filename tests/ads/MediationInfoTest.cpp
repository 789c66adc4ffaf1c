// The mediation-info bridge: the plug-in's text parsed entry by entry (identifiers, the shared
// fallback counter, states, skipped entries), and the Java bridge's failures turned into log
// lines and no information.
#include "ads/MediationInfo.h"
#include "platform/log.h"
#include "platform/services/fake/FakeServices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ads::AdsInformation;
using ads::MediationInfo;
using Kind = MediationInfo::Kind;

// Flattens a parse result to the ToString of each entry. No result and a result with no entries
// both come out as an empty list, so a caller that cares about the difference must compare
// has_value() first.
std::vector<std::string> Texts(const std::optional<std::vector<AdsInformation>>& entries) {
    std::vector<std::string> out;
    for (const AdsInformation& e : entries.value_or(std::vector<AdsInformation>{}))
        out.push_back(e.ToString());
    return out;
}

// A configuration without an id of its own, so an entry carrying it has to borrow an instance. The
// rewarded list has two groups, and only the first group's i1 and i2 are ever expected back; x9 in
// the second group must stay unused.
const char* kControllerI1I2 =
    R"({"controllerConfig":{"instancesMap":{"rewardedVideo":[{"demandGroupName":"bidding",)"
    R"("instances":["i1","i2"]},{"instances":["x9"]}],"interstitial":[{"instances":["f1","f2"]}]}}})";

TEST(MediationInfoParse, EntriesBecomeRecordsWithAnIdentifierEach) {
    const std::string controller = kControllerI1I2;
    // One text and what Parse must make of it. Entries are parted by $$$ and the fields of an
    // entry by ~~~: a leading number that the records don't show, the name, the state and the JSON
    // configuration. So 7~~~NetA~~~1~~~{"placementId":"p1"} is expected as NetA;True;p1.
    struct Case {
        const char* name;
        std::optional<std::string> text;
        Kind kind;
        std::optional<std::vector<std::string>> records;  // ToString of each; none: no result
        // Log lines for the whole text, one for each skipped entry.
        size_t errorLines;
    };
    // The fallback counter runs across the entries of one text: three entries with the same
    // configuration get i1, i2 and then default, as the first group is used up. Dropped empty
    // pieces are traced the same way: 1~~~~~~A~~~1~~~{}~~~extra leaves 1, A, 1, {} and extra,
    // which is enough and the fifth is ignored, while 2~~~~~~B~~~1 leaves three pieces and is
    // skipped with one error line. An empty vector means a result without entries, nullopt no
    // result at all.
    const std::vector<Case> cases = {
        {"two entries, one with its own id",
         R"(7~~~NetA~~~1~~~{"placementId":"p1"}$$$8~~~NetB~~~0~~~{})", Kind::RewardedVideo,
         std::vector<std::string>{"NetA;True;p1", "NetB;False;default"}, 0},
        {"entries without ids take the controller's instances in turn",
         "1~~~NetA~~~1~~~" + controller + "$$$2~~~NetB~~~1~~~" + controller +
             "$$$3~~~NetC~~~1~~~" + controller,
         Kind::RewardedVideo, std::vector<std::string>{"NetA;True;i1", "NetB;True;i2", "NetC;True;default"},
         0},
        {"the interstitial text reads the interstitial instances",
         "1~~~NetA~~~1~~~" + controller + "$$$2~~~NetB~~~0~~~" + controller, Kind::Interstitial,
         std::vector<std::string>{"NetA;True;f1", "NetB;False;f2"}, 0},
        {"an entry with its own id does not use up an instance",
         R"(1~~~NetA~~~1~~~{"zoneId":"z"}$$$2~~~NetB~~~1~~~)" + controller, Kind::RewardedVideo,
         std::vector<std::string>{"NetA;True;z", "NetB;True;i1"}, 0},
        {"the five id names in their order",
         R"(1~~~A~~~1~~~{"unitId":"u","zoneId":"z","adUnitId":"a","PlacementId":"P"}$$$)"
         R"(2~~~B~~~1~~~{"unitId":"u","zoneId":"z"}$$$3~~~C~~~1~~~{"unitId":"u"})",
         Kind::RewardedVideo, std::vector<std::string>{"A;True;P", "B;True;z", "C;True;u"}, 0},
        {"an empty id is given and ends the search, then counts as none",
         R"(1~~~A~~~1~~~{"placementId":"  ","adUnitId":"a"})", Kind::RewardedVideo,
         std::vector<std::string>{"A;True;default"}, 0},
        {"states: only 1 is available; text that is no number is not",
         "1~~~A~~~x~~~{}$$$2~~~B~~~ 1 ~~~{}$$$3~~~C~~~-1~~~{}$$$4~~~D~~~2~~~{}$$$"
         "5~~~E~~~99999999999~~~{}$$$6~~~F~~~+1~~~{}",
         Kind::RewardedVideo,
         std::vector<std::string>{"A;False;default", "B;True;default", "C;False;default",
                                  "D;False;default", "E;False;default", "F;True;default"},
         0},
        {"a three-field entry is skipped, the others stay",
         R"(1~~~A~~~1~~~{"placementId":"p1"}$$$2~~~B~~~1$$$3~~~C~~~0~~~{})", Kind::RewardedVideo,
         std::vector<std::string>{"A;True;p1", "C;False;default"}, 1},
        {"a configuration that is no JSON is skipped and uses up no instance",
         "1~~~A~~~1~~~{not json$$$2~~~B~~~1~~~" + controller, Kind::RewardedVideo,
         std::vector<std::string>{"B;True;i1"}, 1},
        {"empty pieces are dropped, so an empty field shifts the later ones",
         "$$$$$$1~~~~~~A~~~1~~~{}~~~extra$$$$$$2~~~~~~B~~~1", Kind::RewardedVideo,
         std::vector<std::string>{"A;True;default"}, 1},
        {"the interstitial variant logs under its own name", "1~~~A", Kind::Interstitial,
         std::vector<std::string>{}, 1},
        {"empty text", std::string(), Kind::RewardedVideo, std::nullopt, 0},
        {"no text", std::nullopt, Kind::RewardedVideo, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, opened before Parse, so the count below holds this text's
        // lines alone.
        engine::LogCapture log;
        auto entries = MediationInfo::Parse(c.text, c.kind);
        // Compared before the records, since Texts would make a missing result look like an empty
        // one. A failed ASSERT leaves the whole test, so the cases after it don't run.
        ASSERT_EQ(entries.has_value(), c.records.has_value());
        if (c.records) {
            EXPECT_EQ(Texts(entries), *c.records);
        }
        // The kind picks the name in front of the message, so a log tells which of the two texts
        // held the bad entry.
        const char* prefix = c.kind == Kind::RewardedVideo ? "GetAdsInformation: "
                                                           : "GetInterstitialInformation: ";
        size_t errors = 0;
        // Each captured line must be an error with the right prefix, not just the expected number
        // of them. With errorLines at 0, a single line of whatever level fails the case.
        for (const engine::LogLine& line : log.Lines()) {
            EXPECT_EQ(line.level, engine::LogLevel::Error) << line.text;
            EXPECT_EQ(line.text.rfind(prefix, 0), 0u) << line.text;
            ++errors;
        }
        EXPECT_EQ(errors, c.errorLines);
    }
}

TEST(MediationInfoParse, TheDetailIsKeptWhole) {
    auto entries = MediationInfo::Parse(std::string(R"(7~~~NetA~~~1~~~{"placementId":"p1","x":[1,2]})"),
                                        Kind::RewardedVideo);
    // Both ASSERTs guard the indexing below: without them a failed parse would read through an
    // empty optional or past the end of the vector.
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    // Detail is the configuration text as it came, including the member x that plays no part in
    // finding the identifier.
    EXPECT_EQ((*entries)[0].Detail, R"({"placementId":"p1","x":[1,2]})");
    EXPECT_EQ((*entries)[0].Name, "NetA");
}

class MediationInfoBridge : public ::testing::Test {
  protected:
    // Scripts what the plug-in's two methods return; nullopt stands for a Java null. The
    // assignment replaces the whole method table of the class, so calling it again also brings
    // back a method that was erased.
    void Plugin(std::optional<std::string> rewarded, std::optional<std::string> interstitial) {
        fakes_.javaBridge->statics[MediationInfo::kPluginClass] = {
            {"GetAdsInformation", std::move(rewarded)},
            {"GetInterstitialInformation", std::move(interstitial)},
        };
    }
    // GoogleTest builds a new fixture for each test, so scripted replies and recorded calls don't
    // carry over from one test to the next.
    services::fake::ScopedFakeServices fakes_;
};

TEST_F(MediationInfoBridge, AsksThePluginAndReleasesItsInstance) {
    // NetA comes first but has state 0, so the expected answer is NetB: an unavailable entry is
    // passed over, not returned.
    Plugin(R"(7~~~NetA~~~0~~~{}$$$8~~~NetB~~~1~~~{"adUnitId":"b"})", "9~~~NetC~~~1~~~{}");
    auto info = MediationInfo::GetAvailableAdsInformation();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ToString(), "NetB;True;b");
    auto full = MediationInfo::GetAvailableInterstitialInformation();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->ToString(), "NetC;True;default");
    // The full list in order: each question creates its own instance, makes one call and releases
    // it before the next question. Keeping an instance between the two would break this
    // comparison.
    EXPECT_EQ(fakes_.javaBridge->calls,
              (std::vector<std::string>{"Create vorvel.mediationinfo.AdsInformation",
                                        "Call GetAdsInformation", "Release",
                                        "Create vorvel.mediationinfo.AdsInformation",
                                        "Call GetInterstitialInformation", "Release"}));
    EXPECT_TRUE(fakes_.javaBridge->live.empty());
}

TEST_F(MediationInfoBridge, FailuresAreLoggedAndGiveNoInformation) {
    using services::fake::Reply;
    struct Case {
        const char* name;
        // Runs after Plugin has set up a working answer, so each row breaks or changes just one
        // thing.
        std::function<void(services::fake::FakeJavaBridge&)> script;
        const char* logged;  // the line after "MediationInfo: "; empty: none
    };
    // The first four rows fail inside Java and must leave an error line. In the last three the
    // call itself works but yields nothing to offer, which is an ordinary outcome and must stay
    // silent.
    const std::vector<Case> cases = {
        {"no plug-in class", [](auto& b) { b.statics.clear(); },
         "java.lang.ClassNotFoundException: vorvel.mediationinfo.AdsInformation"},
        {"creating fails", [](auto& b) { b.create.Queue(Reply::Failure()); },
         "java.lang.RuntimeException: scripted failure"},
        {"the call fails", [](auto& b) { b.call.Queue(Reply::Failure()); },
         "java.lang.RuntimeException: scripted failure"},
        {"the method is missing",
         [](auto& b) { b.statics[MediationInfo::kPluginClass].erase("GetAdsInformation"); },
         "java.lang.NoSuchMethodError: no static method \"GetAdsInformation\" in class "
         "vorvel.mediationinfo.AdsInformation"},
        {"a Java null",
         [](auto& b) { b.statics[MediationInfo::kPluginClass]["GetAdsInformation"] = std::nullopt; },
         ""},
        {"an empty text",
         [](auto& b) { b.statics[MediationInfo::kPluginClass]["GetAdsInformation"] = ""; }, ""},
        {"no available entry",
         [](auto& b) { b.statics[MediationInfo::kPluginClass]["GetAdsInformation"] = "1~~~A~~~0~~~{}"; },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated for each case because some scripts clear or erase the class table, which would
        // otherwise spoil the rows after them.
        Plugin("1~~~A~~~1~~~{}", "1~~~A~~~1~~~{}");
        c.script(*fakes_.javaBridge);
        engine::LogCapture log;
        EXPECT_FALSE(MediationInfo::GetAvailableAdsInformation());
        // Tests the first character: an empty string starts with its terminating zero and goes to
        // the branch that demands no log lines at all.
        if (*c.logged) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                     std::string("MediationInfo: ") + c.logged));
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
        EXPECT_TRUE(fakes_.javaBridge->live.empty()) << "released also when the call failed";
    }
}

TEST_F(MediationInfoBridge, AnOversizedTextIsRefused) {
    // One byte over the limit, the smallest text that must be refused.
    Plugin(std::string(MediationInfo::kMaxTextBytes + 1, 'x'), std::nullopt);
    engine::LogCapture log;
    EXPECT_FALSE(MediationInfo::GetAdsInformationString());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "MediationInfo: "));
    // The message carries the real size: 1048577 is the limit of 1048576 plus the one extra byte.
    EXPECT_TRUE(log.Contains("GetAdsInformation gave 1048577 bytes"));
}

TEST(MediationInfoDesktop, TheDesktopBridgeFailsSoThereIsNoInformation) {
    // Nothing installed: the stand-in fails like a desktop's.
    services::ServiceSet previous = services::Install({});
    engine::LogCapture log;
    // EXPECT and not ASSERT here: an early return would skip the last line and leave later tests
    // without their services.
    EXPECT_FALSE(MediationInfo::GetAdsInformation());
    EXPECT_FALSE(MediationInfo::GetAvailableAdsInformation());
    // One line for each of the two calls, so asking for the available entry doesn't log its
    // failure twice.
    EXPECT_EQ(log.Count("MediationInfo: "), 2u);
    services::Install(std::move(previous));
}

}  // namespace
