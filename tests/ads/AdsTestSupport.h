// Shared pieces of the ads tests: the telemetry fixture (own data folder, scripted services, a
// headless engine) with the scripted ad network ready to fill, and the telemetry records the
// game built, read back from the log.
#pragma once

#include "ads/AdMediationManager.h"
#include "telemetry/TelemetryTestSupport.h"
#include "telemetry/WireLog.h"

#include <string>
#include <vector>

namespace ads_test {

using telemetry_test::Json;
using services::fake::FakeAdMediation;
using services::fake::Reply;

class AdsTest : public telemetry_test::TelemetryTest {
  protected:
    void SetUp() override {
        TelemetryTest::SetUp();
        Ads().interstitialReady = true;
        Ads().rewardedAvailable = true;
    }

    FakeAdMediation& Ads() { return *fakes_.adMediation; }
    ads::AdMediationManager& Manager() { return *ads::AdMediationManager::Instance(); }
    // Frames without waiting on the network.
    void Frames(int n) { runner_->RunFrames(n); }

    // The records of a type the game built (sent or dropped as not online), in order.
    static std::vector<Json> Built(const engine::LogCapture& log, const std::string& type) {
        const std::string typeLine =
            telemetry::WireLog::Coloured(telemetry::WireLog::kSentColour, type);
        const std::string open = "<color=" + std::string(telemetry::WireLog::kSentColour) + ">";
        std::vector<engine::LogLine> lines = log.Lines();
        std::vector<Json> out;
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].text != typeLine)
                continue;
            std::string json = lines[i + 1].text;
            if (json.rfind(open, 0) == 0)
                json = json.substr(open.size(), json.size() - open.size() - 8);
            out.push_back(Json::parse(json, nullptr, false));
        }
        return out;
    }

    std::vector<std::string> AttributionNames() const {
        std::vector<std::string> names;
        for (const auto& e : fakes_.attribution->events)
            names.push_back(e.name);
        return names;
    }
};

}  // namespace ads_test
