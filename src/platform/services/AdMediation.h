// The ad-mediation service: set-up with the app's key, interstitials (load, ready, show),
// rewarded videos (available, show), the offerwall and its custom parameters, the banner, the
// app's pause, and the events that report what the ads did.
#pragma once

#include "platform/services/ServiceEvent.h"

#include <map>
#include <string>

namespace services {

// The placement a rewarded video granted its reward for.
struct AdPlacement {
    std::string placementName;
    std::string rewardName;
    int rewardAmount = 0;
};

// Why the service could not do something.
struct AdError {
    int code = 0;
    std::string description;
};

enum class BannerSize : int { Banner = 0, Large = 1, Rectangle = 2, Smart = 3 };
enum class BannerPosition : int { Top = 0, Bottom = 1 };

// What the ads did. Raised on the frame-loop thread; for one ad the order is opened, (for a
// rewarded video, possibly rewarded,) closed, though a faulty network may skip or repeat any.
struct AdMediationEvents {
    ServiceEvent<> interstitialOpened;
    ServiceEvent<> interstitialClosed;
    ServiceEvent<> rewardedVideoOpened;
    ServiceEvent<> rewardedVideoClosed;
    ServiceEvent<const AdPlacement&> rewardedVideoRewarded;
    ServiceEvent<const AdError&> offerwallShowFailed;
    ServiceEvent<bool> offerwallAvailable;
};

class AdMediation {
  public:
    virtual ~AdMediation() = default;

    // Readies the service for the calls below with the app's key.
    virtual void Init(const std::string& appKey) = 0;
    // Checks the integration and reports to the log; diagnostic only.
    virtual void ValidateIntegration() = 0;

    // Fetches an interstitial in the background.
    virtual void LoadInterstitial() = 0;
    // True when an interstitial can be shown now.
    virtual bool IsInterstitialReady() = 0;
    // Opens the ready interstitial; opened and later closed follow.
    virtual void ShowInterstitial() = 0;

    // True when a rewarded video can be shown now (the service keeps one loaded by itself).
    virtual bool IsRewardedVideoAvailable() = 0;
    // Opens the video; opened, rewarded when watched to its end, then closed follow.
    virtual void ShowRewardedVideo() = 0;

    virtual void ShowOfferwall() = 0;
    // Attached to every later offerwall request.
    virtual void SetOfferwallCustomParams(const std::map<std::string, std::string>& params) = 0;
    // Whether the service confirms rewards from the device (true) or from the maker's server.
    virtual void SetClientSideCallbacks(bool on) = 0;

    // The app went to the background (true) or came back.
    virtual void OnApplicationPause(bool paused) = 0;

    // Loads a banner and shows it once it has loaded.
    virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;

    AdMediationEvents events;
};

}  // namespace services
