// House ads on the desktop: loading with the fill and delay of the settings, showing, and the
// events a network would send.
#include "platform/services/desktop/DesktopAdMediation.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "platform/services/Services.h"

namespace services::desktop {

namespace {

// Each kind of ad has a slot that goes from empty to loading to ready, timed against the engine's
// real time. Request starts a load, and a tick that reposts itself through the main-thread queue
// finishes it once due. Show takes a ready interstitial or rewarded video, empties its slot and
// opens a view, whose callbacks raise the events; a banner goes on screen straight from the tick.
// Events are posted, not raised inside the call that caused them, and are dropped if the service
// has gone by then.
double Now() {
    engine::Engine* e = engine::Engine::Current();
    return e ? e->time().realtime : 0.0;
}

const char* FillWord(HouseAdFill fill) {
    switch (fill) {
        case HouseAdFill::Always: return "always";
        case HouseAdFill::Never: return "never";
        case HouseAdFill::Alternate: return "alternate";
    }
    return "?";
}

}  // namespace

HouseAdOptions HouseAdOptions::FromSettings() {
    HouseAdOptions o;
    const std::string fill = engine::settings::houseAdFill.Get();
    // Any text other than "never" or "alternate", a misspelling included, means always.
    o.fill = fill == "never"       ? HouseAdFill::Never
             : fill == "alternate" ? HouseAdFill::Alternate
                                   : HouseAdFill::Always;
    o.loadDelaySeconds = engine::settings::houseAdDelay.Get();
    return o;
}

DesktopAdMediation::DesktopAdMediation(HouseAdOptions options) : options_(options) {}

// Members go in reverse order, so alive_ expires before open_ is released. A view callback that
// runs during that release finds the service gone and does nothing.
DesktopAdMediation::~DesktopAdMediation() = default;

template <class F>
void DesktopAdMediation::Deliver(F raise) {
    // The closure holds only a weak pointer, so a waiting post does not keep the token alive;
    // `raise` usually captures `this` and must not run once the token has expired.
    std::weak_ptr<bool> alive = alive_;
    mainThread().Post([alive, raise = std::move(raise)] {
        if (alive.lock())
            raise();
    });
}

void DesktopAdMediation::Init(const std::string& appKey) {
    if (initialised_) {
        engine::Log::Warning("House ads: already started; the second start is ignored");
        return;
    }
    // Set before the rewarded request below, which would otherwise be refused as coming too early.
    initialised_ = true;
    // The key is the build's business; it is not written to the log.
    if (appKey.empty())
        engine::Log::Warning("House ads: started without an application key");
    engine::Log::Info("House ads: started; the desktop shows the game's own ads in place of a "
                      "network's (fill {}, loading takes {} s)",
                      FillWord(options_.fill), options_.loadDelaySeconds);
    // Networks keep a rewarded video loaded by themselves.
    Request(SlotKind::Rewarded);
    Deliver([this] { events.offerwallAvailable.Raise(false); });
}

void DesktopAdMediation::ValidateIntegration() {
    engine::Log::Info("House ads: integration {}: house ads only, client-side callbacks {}",
                      initialised_ ? "ready" : "not started yet",
                      clientSideCallbacks_ ? "on" : "off");
}

DesktopAdMediation::Slot& DesktopAdMediation::SlotOf(SlotKind kind) {
    switch (kind) {
        case SlotKind::Interstitial: return interstitial_;
        case SlotKind::Rewarded: return rewarded_;
        case SlotKind::Banner: return banner_;
    }
    return banner_;
}

void DesktopAdMediation::Request(SlotKind kind) {
    Slot& slot = SlotOf(kind);
    if (!initialised_) {
        engine::Log::Warning("House ads: a {} was asked for before the service started; ignored",
                             slot.word);
        return;
    }
    // A repeated request while loading or ready changes nothing: the due time is not pushed back
    // and the alternating count does not advance.
    if (slot.state != Slot::State::Empty)
        return;
    ++slot.requests;
    switch (options_.fill) {
        case HouseAdFill::Always: slot.filled = true; break;
        case HouseAdFill::Never: slot.filled = false; break;
        // Odd requests are filled and even ones are not, counted separately for each slot: the
        // first interstitial loads, the second does not, the third does.
        case HouseAdFill::Alternate: slot.filled = slot.requests % 2 == 1; break;
    }
    slot.state = Slot::State::Loading;
    // A request at 12.0 s with a delay of 1.0 is due at 13.0. The fill was decided above, but it
    // becomes known only when the load finishes.
    slot.due = Now() + options_.loadDelaySeconds;
    ScheduleTick();
}

void DesktopAdMediation::ScheduleTick() {
    // One posted tick serves all the slots, so loads that overlap do not multiply the posts.
    if (tickPosted_)
        return;
    tickPosted_ = true;
    Deliver([this] { Tick(); });
}

void DesktopAdMediation::Tick() {
    // Cleared first, or the ScheduleTick at the end would take this tick for one still waiting and
    // the remaining loads would never finish.
    tickPosted_ = false;
    const double now = Now();
    bool loading = false;
    for (SlotKind kind : {SlotKind::Interstitial, SlotKind::Rewarded, SlotKind::Banner}) {
        Slot& slot = SlotOf(kind);
        if (slot.state != Slot::State::Loading)
            continue;
        if (now < slot.due) {
            loading = true;
            continue;
        }
        if (!slot.filled) {
            slot.state = Slot::State::Empty;
            engine::Log::Info("House ads: no {} to fill this request", slot.word);
            continue;
        }
        slot.state = Slot::State::Ready;
        if (kind == SlotKind::Banner) {
            // A banner does not wait for a show call, so its slot is free again at once and a
            // later LoadBanner can start a new load. Without a running engine the finished banner
            // is simply lost.
            slot.state = Slot::State::Empty;
            if (engine::Engine* e = engine::Engine::Current())
                HouseBannerView::Show(*e, bannerSize_, bannerPosition_);
        }
    }
    if (loading)
        ScheduleTick();
}

void DesktopAdMediation::LoadInterstitial() {
    Request(SlotKind::Interstitial);
}

bool DesktopAdMediation::IsInterstitialReady() {
    return interstitial_.state == Slot::State::Ready;
}

void DesktopAdMediation::ShowInterstitial() {
    Show(HouseAdKind::Interstitial);
}

bool DesktopAdMediation::IsRewardedVideoAvailable() {
    return rewarded_.state == Slot::State::Ready;
}

void DesktopAdMediation::ShowRewardedVideo() {
    Show(HouseAdKind::RewardedVideo);
}

void DesktopAdMediation::Show(HouseAdKind kind) {
    const bool video = kind == HouseAdKind::RewardedVideo;
    Slot& slot = video ? rewarded_ : interstitial_;
    // This refusal and the two below leave the slot as it is, so an ad that was ready stays ready
    // for a later try.
    if (!initialised_ || slot.state != Slot::State::Ready) {
        engine::Log::Warning("House ads: no {} is ready to show", slot.word);
        return;
    }
    if (openAd()) {
        engine::Log::Warning("House ads: an ad is already open; the {} is not shown", slot.word);
        return;
    }
    engine::Engine* e = engine::Engine::Current();
    if (!e) {
        engine::Log::Warning("House ads: no game is running to show the {} over", slot.word);
        return;
    }
    // The loaded ad is used up here, before the view opens; the ready queries answer false from
    // now on.
    slot.state = Slot::State::Empty;
    HouseAdView::Callbacks callbacks;
    std::weak_ptr<bool> alive = alive_;
    if (video) {
        // The view may outlive this service, so the token is checked before `this` is touched, and
        // again by Deliver when the post runs.
        callbacks.rewarded = [this, alive] {
            if (!alive.lock())
                return;
            Deliver([this] {
                events.rewardedVideoRewarded.Raise(
                    AdPlacement{"DefaultRewardedVideo", "Reward", 1});
            });
        };
    }
    callbacks.closed = [this, alive, video](bool) {
        if (!alive.lock())
            return;
        if (video) {
            Deliver([this] { events.rewardedVideoClosed.Raise(); });
            // The next rewarded video starts loading as soon as this one closes, whether or not it
            // was watched to the end. An interstitial has to be asked for again by the game.
            Request(SlotKind::Rewarded);
        } else {
            Deliver([this] { events.interstitialClosed.Raise(); });
        }
    };
    open_ = engine::Ref<HouseAdView>(HouseAdView::Open(*e, kind, std::move(callbacks)));
    // The application may have been paused before this view existed, in which case
    // OnApplicationPause had no ad to tell.
    if (paused_)
        open_->SetPaused(true);
    if (video)
        Deliver([this] { events.rewardedVideoOpened.Raise(); });
    else
        Deliver([this] { events.interstitialOpened.Raise(); });
}

void DesktopAdMediation::ShowOfferwall() {
    Deliver([this] {
        events.offerwallShowFailed.Raise(AdError{510, "House ads have no offerwall"});
    });
}

void DesktopAdMediation::SetOfferwallCustomParams(const std::map<std::string, std::string>& params) {
    // Kept only to be read back through offerwallCustomParams; the failed show does not use them.
    params_ = params;
}

void DesktopAdMediation::SetClientSideCallbacks(bool on) {
    clientSideCallbacks_ = on;
}

void DesktopAdMediation::OnApplicationPause(bool paused) {
    paused_ = paused;
    if (HouseAdView* ad = openAd())
        ad->SetPaused(paused);
}

void DesktopAdMediation::LoadBanner(BannerSize size, BannerPosition position) {
    // Stored before any load starts, because Tick reads them when the load finishes. If LoadBanner
    // is called twice during one load, the later size and position win.
    bannerSize_ = size;
    bannerPosition_ = position;
    // A banner on screen is refreshed in place: a scene load must not make it blink away.
    if (engine::Engine* e = engine::Engine::Current()) {
        // A refresh skips the slot altogether: no delay and no fill decision apply to a banner
        // already on screen.
        if (HouseBannerView::Shown(*e)) {
            HouseBannerView::Show(*e, size, position);
            return;
        }
    }
    Request(SlotKind::Banner);
}

}  // namespace services::desktop
