// The one wrapper over the ad-mediation service: it starts the service, keeps an interstitial
// loaded, shows interstitials and rewarded videos (falling back from a video to an interstitial
// when asked), offers the offerwall, honours the removed-interstitial flag, and reports every
// ad to the telemetry server (one record when shown, one outcome when closed) and to the
// attribution service (one opened and one complete event).
#pragma once

#include "vsdk/VSDK_PersistentSingleton.h"

#include <functional>
#include <map>
#include <string>

namespace services {
struct AdPlacement;
struct AdError;
}  // namespace services

namespace ads {

// What became of a request, for callers that pass a result callback.
enum class ShowAdsResult : int {
    OfferWallNotAvailable = 0,
    AdsNotAvailable = 1,
    RemovedInterstitial = 2,
    Success = 3,
};

class AdMediationManager : public vsdk::VSDK_PersistentSingleton<AdMediationManager> {
  public:
    using Callback = std::function<void()>;
    using ResultCallback = std::function<void(ShowAdsResult)>;

    static constexpr const char* TAG = "[AD_MEDIATION]";
    static constexpr const char* VideoAdsTrackKey = "VIDEO";
    static constexpr const char* FullscreenAdsTrackKey = "FULLSCREEN";
    static constexpr const char* KeyRemovedInterstitialAds =
        "ad_mediation_manager_removed_interstitial_ads";
    // An ad still open after this much running time without its close event is taken as closed
    // without a reward, so a network that never reports the close cannot leave every later ad
    // unreported. Only frames count: on a phone the game does not run while an ad is in front.
    static constexpr float kShowingLimitSeconds = 120.0f;

    // Scene settings. The keys default to the build's settings (adMediationKeyAndroid,
    // adMediationKeyIos).
    std::string gameId = "-1";
    std::string adMediationKeyAndroid;
    std::string adMediationKeyIos;

    AdMediationManager();

    template <class V>
    void fields(V& v) {
        v("gameId", gameId);
        v("adMediationKeyAndroid", adMediationKeyAndroid);
        v("adMediationKeyIos", adMediationKeyIos);
    }

    // Shows an interstitial when one is ready; onInterstitialClosed runs once when it closes.
    void ShowInterstitialAd(Callback onInterstitialClosed, ResultCallback showAdsResult,
                            const std::string& where, int level);
    void LoadFullAds();
    // Shows a rewarded video when one is available (onRewardedComplete runs once when it closes
    // after granting its reward, onClosedEarly once when it closes without one), else an
    // interstitial when showRewardInstead (whose close then runs onRewardedComplete).
    void ShowRewardedAds(Callback onRewardedComplete, ResultCallback showAdsResult,
                         const std::string& where, int level, bool showRewardInstead,
                         Callback onClosedEarly = nullptr);
    void ShowOfferWall(ResultCallback result);

    void SetRemoveInterstitialAds(int flag);
    // Set exactly when the key is stored with the integer 1.
    bool IsRemovedInterstitialAds() const;
    bool IsInterstitialAdsAvailable() const;
    bool IsRewardedVideoAvailable() const;

    bool isShowingAds() const { return _isShowingAds; }
    bool offerWallAvailable() const { return _offerWallAvailable; }
    const std::map<std::string, std::string>& offerWallCustomParams() const {
        return _offerWallCustomParams;
    }

  protected:
    void Awake() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;

  private:
    enum class OpenAd { None, Interstitial, RewardedVideo };

    void Initialise();
    void OnInterstitialOpenEvent();
    void OnInterstitialClosedEvent();
    void OnRewardedOpenEvent();
    void OnRewardedClosed();
    void OnRewardedCompleted(const services::AdPlacement& placement);
    void OnOfferWallAvailableEvent(bool offerWallAvailable);
    void OfferwallShowFailedEvent(const services::AdError& error);
    void AdsOpenEventTracking(const std::string& ad_type);
    void AdsCompleteEventTracking(const std::string& ad_type);
    void TakeOpenAdAsClosed();

    bool _isFinishVideo = false;
    bool _isShowingAds = false;
    bool _offerWallAvailable = false;
    std::map<std::string, std::string> _offerWallCustomParams;
    Callback _onRewardedComplete;
    Callback _onRewardedClosedEarly;
    Callback _onInterstitialClosed;
    // Which ad the opened event was for: a close is taken only for the ad that is open, once.
    OpenAd openAd_ = OpenAd::None;
    float showingFor_ = 0;
};

}  // namespace ads
