// Starting the ad-mediation service, showing its ads, and reporting each of them.
#include "ads/AdMediationManager.h"

#include "ads/MediationInfo.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "telemetry/AccountManager.h"
#include "telemetry/LogManager.h"

#include <exception>
#include <optional>

namespace ads {

// Starts the mediation service on Awake, passes requests for ads to it, and turns its events into
// callbacks, telemetry and attribution. A show call stores the caller's callback, the opened event
// notes in openAd_ which ad is on screen, and the matching close clears that state, runs the
// callback and records the outcome. For a video the reward event has to arrive between the two,
// because the close decides by _isFinishVideo. Update times the open ad and, past the limit, ends
// it as failed without running a callback.
GAME_REGISTER_COMPONENT(AdMediationManager);

namespace {

// Changes only the ASCII letters A to Z, whatever the locale, and works on its own copy of the
// text.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The serving network, or none (with the failure logged) when it cannot be told.
std::optional<AdsInformation> ServingNetwork() {
    // A failure here costs only detail: the ad is already showing, and its record carries
    // "unknown" in place of the network's values.
    try {
        return MediationInfo::GetAvailableAdsInformation();
    } catch (const std::exception&) {
        engine::Log::Error("{} Get Ads Information Failed", AdMediationManager::TAG);
        return std::nullopt;
    }
}

// The pointer to member picks which string to read, so a single helper serves Id, Name and Detail.
std::string OrUnknown(const std::optional<AdsInformation>& info,
                      std::string AdsInformation::*field) {
    return info ? (*info).*field : std::string("unknown");
}

}  // namespace

AdMediationManager::AdMediationManager()
    : adMediationKeyAndroid(engine::settings::adMediationKeyAndroid.Get()),
      adMediationKeyIos(engine::settings::adMediationKeyIos.Get()) {}

void AdMediationManager::Awake() {
    // The base runs first so that IsInstance, asked next, can tell the surviving component from a
    // copy.
    VSDK_PersistentSingleton::Awake();
    // A copy on its way out must not start the service again: its handlers would run every ad's
    // callbacks twice.
    if (!IsInstance())
        return;
    Initialise();
}

void AdMediationManager::Initialise() {
    services::AdMediation& service = services::adMediation();
    const bool ios = services::device().platform() == services::RuntimePlatform::IPhone;
    // Every platform other than IPhone takes the Android key, desktop included.
    service.Init(ios ? adMediationKeyIos : adMediationKeyAndroid);
    service.ValidateIntegration();

    // The handlers reach this component only while it lives: the service may outlive it.
    engine::Ref<AdMediationManager> self(this);
    // Wraps a member function without arguments as an event handler. It looks the component up
    // again at each event and drops the event when the component is gone; the handlers with
    // arguments below do the same by hand.
    auto on = [self](void (AdMediationManager::*handler)()) {
        return [self, handler] {
            if (AdMediationManager* m = self.get())
                (m->*handler)();
        };
    };
    services::AdMediationEvents& events = service.events;
    // The flag is read here once, but ShowInterstitialAd reads it at every request, so setting it
    // during a session stops new interstitials although these handlers stay attached.
    if (!IsRemovedInterstitialAds()) {
        service.LoadInterstitial();
        events.interstitialOpened.Add(on(&AdMediationManager::OnInterstitialOpenEvent));
        events.interstitialClosed.Add(on(&AdMediationManager::OnInterstitialClosedEvent));
    }
    events.rewardedVideoOpened.Add(on(&AdMediationManager::OnRewardedOpenEvent));
    events.rewardedVideoClosed.Add(on(&AdMediationManager::OnRewardedClosed));
    events.rewardedVideoRewarded.Add([self](const services::AdPlacement& placement) {
        if (AdMediationManager* m = self.get())
            m->OnRewardedCompleted(placement);
    });
    events.offerwallShowFailed.Add([self](const services::AdError& error) {
        if (AdMediationManager* m = self.get())
            m->OfferwallShowFailedEvent(error);
    });
    events.offerwallAvailable.Add([self](bool available) {
        if (AdMediationManager* m = self.get())
            m->OnOfferWallAvailableEvent(available);
    });

    _offerWallCustomParams.clear();
    // The account's code is read at this moment and sent as text; a later change of account does
    // not update these parameters by itself.
    _offerWallCustomParams["code"] = std::to_string(telemetry::AccountManager::Instance().Code());
    _offerWallCustomParams["gameId"] = gameId;
    service.SetOfferwallCustomParams(_offerWallCustomParams);
    service.SetClientSideCallbacks(false);
}

// --- Showing ----------------------------------------------------------------------------------

void AdMediationManager::ShowInterstitialAd(Callback onInterstitialClosed,
                                            ResultCallback showAdsResult,
                                            const std::string& where, int level) {
    services::AdMediation& service = services::adMediation();
    if (IsRemovedInterstitialAds()) {
        if (showAdsResult)
            showAdsResult(ShowAdsResult::RemovedInterstitial);
        return;
    }
    // The caller hears at once that there is no ad, and onInterstitialClosed is dropped without
    // running. The load started here serves a later request, not this one.
    if (!service.IsInterstitialReady()) {
        if (showAdsResult)
            showAdsResult(ShowAdsResult::AdsNotAvailable);
        service.LoadInterstitial();
        return;
    }
    service.ShowInterstitial();
    _onInterstitialClosed = std::move(onInterstitialClosed);
    // Another ad is on screen: this request is passed on, but it is not the one reported.
    if (_isShowingAds)
        return;
    const std::optional<AdsInformation> info = ServingNetwork();
    if (showAdsResult)
        showAdsResult(ShowAdsResult::Success);
    // Starts the telemetry record whose outcome UpdateLogAds reports after the close. The
    // network's Name fills two arguments here, where a video passes Detail and then Name.
    telemetry::LogManager::LogAds(telemetry::AdsType::Interstitial,
                                  OrUnknown(info, &AdsInformation::Id),
                                  OrUnknown(info, &AdsInformation::Name),
                                  OrUnknown(info, &AdsInformation::Name), where, level);
}

void AdMediationManager::LoadFullAds() {
    services::adMediation().LoadInterstitial();
}

void AdMediationManager::ShowRewardedAds(Callback onRewardedComplete,
                                         ResultCallback showAdsResult, const std::string& where,
                                         int level, bool showRewardInstead,
                                         Callback onClosedEarly) {
    services::AdMediation& service = services::adMediation();
    if (service.IsRewardedVideoAvailable()) {
        _onRewardedComplete = std::move(onRewardedComplete);
        _onRewardedClosedEarly = std::move(onClosedEarly);
        _isFinishVideo = false;
        service.ShowRewardedVideo();
        if (_isShowingAds)
            return;
        const std::optional<AdsInformation> info = ServingNetwork();
        if (showAdsResult)
            showAdsResult(ShowAdsResult::Success);
        // The video's record carries the network's configuration as its source.
        telemetry::LogManager::LogAds(telemetry::AdsType::RewardedVideo,
                                      OrUnknown(info, &AdsInformation::Id),
                                      OrUnknown(info, &AdsInformation::Detail),
                                      OrUnknown(info, &AdsInformation::Name), where, level);
    } else if (showRewardInstead) {
        engine::Log::Info("{} Reward not available, show Interstitial instead", TAG);
        ShowInterstitialAd(std::move(onRewardedComplete), std::move(showAdsResult), where, level);
    } else if (showAdsResult) {
        showAdsResult(ShowAdsResult::AdsNotAvailable);
    }
}

void AdMediationManager::ShowOfferWall(ResultCallback result) {
    // Holds what the last availability event said, and is false until the first one arrives.
    if (_offerWallAvailable) {
        services::adMediation().ShowOfferwall();
        if (result)
            result(ShowAdsResult::Success);
        return;
    }
    engine::Log::Info("{} Offerwall not available", TAG);
    if (result)
        result(ShowAdsResult::OfferWallNotAvailable);
}

void AdMediationManager::SetRemoveInterstitialAds(int flag) {
    engine::PreferenceStore::SetInt(KeyRemovedInterstitialAds, flag);
}

bool AdMediationManager::IsRemovedInterstitialAds() const {
    // Testing for the key first keeps the answer for a missing key independent of GetInt's
    // default. A stored 0 or 2 also leaves interstitials on.
    return engine::PreferenceStore::HasKey(KeyRemovedInterstitialAds) &&
           engine::PreferenceStore::GetInt(KeyRemovedInterstitialAds) == 1;
}

bool AdMediationManager::IsInterstitialAdsAvailable() const {
    return services::adMediation().IsInterstitialReady();
}

bool AdMediationManager::IsRewardedVideoAvailable() const {
    return services::adMediation().IsRewardedVideoAvailable();
}

// --- The service's events ---------------------------------------------------------------------

void AdMediationManager::OnInterstitialOpenEvent() {
    // Letting a repeat through would send a second opened event and restart the time limit for the
    // same ad.
    if (openAd_ == OpenAd::Interstitial) {
        engine::Log::Warning("{} Interstitial opened again while open; the repeat is ignored",
                             TAG);
        return;
    }
    AdsOpenEventTracking(FullscreenAdsTrackKey);
    _isShowingAds = true;
    openAd_ = OpenAd::Interstitial;
    showingFor_ = 0;
}

void AdMediationManager::OnInterstitialClosedEvent() {
    // A repeated close, or one for an ad that never opened, must not run the close callback
    // again: it may be the reward of a video that fell back to this interstitial.
    if (openAd_ != OpenAd::Interstitial) {
        engine::Log::Warning("{} Interstitial closed while none was open; ignored", TAG);
        return;
    }
    // Cleared before the callback runs, so a request made inside it is not taken for one made
    // while another ad is on screen.
    _isShowingAds = false;
    openAd_ = OpenAd::None;
    // The shown interstitial is used up; loading the next one now gives it time to be ready before
    // it is asked for.
    services::adMediation().LoadInterstitial();
    AdsCompleteEventTracking(FullscreenAdsTrackKey);
    // Taken out before it runs: it runs once, and may ask for the next ad itself.
    Callback closed = std::move(_onInterstitialClosed);
    _onInterstitialClosed = nullptr;
    if (closed)
        closed();
    telemetry::LogManager::UpdateLogAds(telemetry::AdsStatus::Success);
}

void AdMediationManager::OnRewardedOpenEvent() {
    if (openAd_ == OpenAd::RewardedVideo) {
        engine::Log::Warning("{} Rewarded video opened again while open; the repeat is ignored",
                             TAG);
        return;
    }
    AdsOpenEventTracking(VideoAdsTrackKey);
    _isShowingAds = true;
    openAd_ = OpenAd::RewardedVideo;
    showingFor_ = 0;
}

void AdMediationManager::OnRewardedCompleted(const services::AdPlacement&) {
    // A reward reported after its video closed comes too late: the close has counted it failed.
    if (openAd_ != OpenAd::RewardedVideo) {
        engine::Log::Warning("{} Reward reported while no rewarded video was open; ignored", TAG);
        return;
    }
    // Nothing is granted yet: OnRewardedClosed reads this flag and runs the callback.
    _isFinishVideo = true;
}

void AdMediationManager::OnRewardedClosed() {
    if (openAd_ != OpenAd::RewardedVideo) {
        engine::Log::Warning("{} Rewarded video closed while none was open; ignored", TAG);
        return;
    }
    _isShowingAds = false;
    openAd_ = OpenAd::None;
    // One reward per video: the flag and the callback are used up by this close.
    const bool finished = _isFinishVideo;
    _isFinishVideo = false;
    Callback rewarded = std::move(_onRewardedComplete);
    Callback early = std::move(_onRewardedClosedEarly);
    _onRewardedComplete = nullptr;
    _onRewardedClosedEarly = nullptr;
    if (finished) {
        if (rewarded)
            rewarded();
        AdsCompleteEventTracking(VideoAdsTrackKey);
        telemetry::LogManager::UpdateLogAds(telemetry::AdsStatus::Success);
    } else {
        telemetry::LogManager::UpdateLogAds(telemetry::AdsStatus::Fail);
        if (early)
            early();
    }
}

void AdMediationManager::OnOfferWallAvailableEvent(bool offerWallAvailable) {
    _offerWallAvailable = offerWallAvailable;
}

void AdMediationManager::OfferwallShowFailedEvent(const services::AdError& error) {
    engine::Log::Error("{} {}", TAG, error.description);
}

void AdMediationManager::OnApplicationPause(bool paused) {
    // Only the surviving instance passes the pause on; otherwise the service would hear it once
    // more for each copy.
    if (IsInstance())
        services::adMediation().OnApplicationPause(paused);
}

void AdMediationManager::Update() {
    if (!_isShowingAds) {
        showingFor_ = 0;
        return;
    }
    // Unscaled time keeps counting when the game's time scale is 0. At 60 frames per second the
    // 120-second limit is reached after about 7200 frames.
    showingFor_ += engine::Time::unscaledDeltaTime();
    if (showingFor_ >= kShowingLimitSeconds)
        TakeOpenAdAsClosed();
}

void AdMediationManager::TakeOpenAdAsClosed() {
    engine::Log::Warning("{} The {} open for {:.0f} s never reported its close; taken as closed "
                         "without a reward",
                         TAG, openAd_ == OpenAd::RewardedVideo ? "rewarded video" : "interstitial",
                         showingFor_);
    const bool interstitial = openAd_ == OpenAd::Interstitial;
    _isShowingAds = false;
    openAd_ = OpenAd::None;
    showingFor_ = 0;
    _isFinishVideo = false;
    _onRewardedComplete = nullptr;
    _onRewardedClosedEarly = nullptr;
    _onInterstitialClosed = nullptr;
    if (interstitial)
        services::adMediation().LoadInterstitial();
    telemetry::LogManager::UpdateLogAds(telemetry::AdsStatus::Fail);
}

// --- Attribution ------------------------------------------------------------------------------

void AdMediationManager::AdsOpenEventTracking(const std::string& ad_type) {
    // The event name takes the lower-case form and the parameter keeps the original: "VIDEO" sends
    // af_ad_opened_video with af_type "VIDEO".
    services::attribution().TrackEvent("af_ad_opened_" + Lower(ad_type), {{"af_type", ad_type}});
}

void AdMediationManager::AdsCompleteEventTracking(const std::string& ad_type) {
    services::attribution().TrackEvent("af_ad_complete_" + Lower(ad_type), {{"af_type", ad_type}});
}

}  // namespace ads
