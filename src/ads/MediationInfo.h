// The bridge that names the ad network instance serving an ad: it asks the app's platform-side
// plug-in for a text describing the mediation's network instances and parses it into
// AdsInformation records. Failures become log lines and smaller results, never errors.
#pragma once

#include "ads/AdsInformation.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ads {

class MediationInfo {
  public:
    // The plug-in class, with two static methods returning the texts.
    static constexpr const char* kPluginClass = "vorvel.mediationinfo.AdsInformation";
    // A text longer than this is refused: no plug-in describes that many instances.
    static constexpr size_t kMaxTextBytes = 1u << 20;

    enum class Kind { RewardedVideo, Interstitial };

    // The plug-in's texts, or none when the bridge fails (logged) or the plug-in has none.
    static std::optional<std::string> GetAdsInformationString();
    static std::optional<std::string> GetInterstitialInformationString();

    // The entries of the texts; none for no text or an empty one.
    static std::optional<std::vector<AdsInformation>> GetAdsInformation();
    static std::optional<std::vector<AdsInformation>> GetInterstitialInformation();

    // The first available entry, or none.
    static std::optional<AdsInformation> GetAvailableAdsInformation();
    static std::optional<AdsInformation> GetAvailableInterstitialInformation();

    // The parsing of one text, for either kind: entries separated by "$$$", fields by "~~~",
    // empty pieces dropped; a malformed entry is skipped with a log line.
    static std::optional<std::vector<AdsInformation>> Parse(const std::optional<std::string>& text,
                                                            Kind kind);

  private:
    static std::optional<std::string> PluginText(const char* method);
};

}  // namespace ads
