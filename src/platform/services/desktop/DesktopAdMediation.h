// The desktop's ad mediation: house ads drawn by the game (HouseAdViews.h) in place of an ad
// network's. Whether an ad loads (always, never, every other time) and how long loading takes
// are settings, so the game's ad paths can be tried by hand: no fill, slow fill, and the
// rewarded video watched to its end or closed early.
#pragma once

#include "platform/engine/Object.h"
#include "platform/services/AdMediation.h"
#include "platform/services/desktop/HouseAdViews.h"

#include <map>
#include <memory>
#include <string>

namespace services::desktop {

enum class HouseAdFill { Always, Never, Alternate };

struct HouseAdOptions {
    HouseAdFill fill = HouseAdFill::Always;
    // Real seconds from a load request to the ad being ready.
    double loadDelaySeconds = 1.0;

    // From the settings houseAdFill and houseAdDelay.
    static HouseAdOptions FromSettings();
};

class DesktopAdMediation final : public AdMediation {
  public:
    explicit DesktopAdMediation(HouseAdOptions options = HouseAdOptions::FromSettings());
    ~DesktopAdMediation() override;

    void Init(const std::string& appKey) override;
    void ValidateIntegration() override;
    void LoadInterstitial() override;
    bool IsInterstitialReady() override;
    void ShowInterstitial() override;
    bool IsRewardedVideoAvailable() override;
    void ShowRewardedVideo() override;
    void ShowOfferwall() override;
    void SetOfferwallCustomParams(const std::map<std::string, std::string>& params) override;
    void SetClientSideCallbacks(bool on) override;
    void OnApplicationPause(bool paused) override;
    void LoadBanner(BannerSize size, BannerPosition position) override;

    const HouseAdOptions& options() const { return options_; }
    // The ad on screen, or null.
    HouseAdView* openAd() const {
        HouseAdView* ad = open_.get();
        return ad && ad->open() ? ad : nullptr;
    }
    const std::map<std::string, std::string>& offerwallCustomParams() const { return params_; }

  private:
    // One kind of ad on its way from a request to the screen.
    struct Slot {
        enum class State { Empty, Loading, Ready };
        State state = State::Empty;
        double due = 0;       // real time the load finishes
        bool filled = false;  // what the finished load brings
        int requests = 0;     // for the alternating fill
        const char* word = "";
    };
    enum class SlotKind { Interstitial, Rewarded, Banner };

    Slot& SlotOf(SlotKind kind);
    // Starts a load unless one is on its way or done.
    void Request(SlotKind kind);
    // Finishes the loads that are due; keeps itself posted while any is on its way.
    void Tick();
    void ScheduleTick();
    bool Ready(const char* what) const;
    void Show(HouseAdKind kind);
    // Runs `raise` on the frame-loop thread, unless this service has gone by then.
    template <class F>
    void Deliver(F raise);

    HouseAdOptions options_;
    bool initialised_ = false;
    bool paused_ = false;
    bool tickPosted_ = false;
    bool clientSideCallbacks_ = true;
    Slot interstitial_{.word = "interstitial"};
    Slot rewarded_{.word = "rewarded video"};
    Slot banner_{.word = "banner"};
    BannerSize bannerSize_ = BannerSize::Banner;
    BannerPosition bannerPosition_ = BannerPosition::Bottom;
    std::map<std::string, std::string> params_;
    engine::Ref<HouseAdView> open_;
    // What posted calls check: the service may be gone (replaced) by the time they run.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace services::desktop
