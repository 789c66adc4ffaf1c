// Feeds arbitrary plug-in texts to the mediation-info parser, as both the rewarded-video and the
// interstitial text. Every entry that comes out must carry an identifier.
#include "ads/MediationInfo.h"
#include "platform/log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool Blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::Log::SetConsole(false);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (auto kind : {ads::MediationInfo::Kind::RewardedVideo, ads::MediationInfo::Kind::Interstitial}) {
        auto entries = ads::MediationInfo::Parse(text, kind);
        Check(entries.has_value() == !text.empty());
        if (!entries)
            continue;
        for (const ads::AdsInformation& info : *entries) {
            Check(!info.Name.empty());
            Check(!info.Id.empty() && !Blank(info.Id));
            Check(!info.Detail.empty());
            Check(info.ToString().size() >= info.Name.size() + info.Id.size() + 2);
        }
    }
    return 0;
}
