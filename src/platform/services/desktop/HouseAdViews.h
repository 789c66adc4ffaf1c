// What a desktop shows in place of an ad network's ads: the game's own house ads, drawn over the
// current scene in the content pack's look. An interstitial panel that can be closed after a
// short wait; a rewarded "video" that counts down and grants its reward at the end, with a close
// button that, pressed before then, ends it without one; and a banner strip at the bottom.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/services/AdMediation.h"

#include <functional>
#include <string>

namespace engine {
class Button;
class Engine;
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace engine

namespace services::desktop {

enum class HouseAdKind { Interstitial, RewardedVideo };

// One open house ad. It covers the game (a modal layer above every canvas, holding the game as
// a phone does under an ad) until it is closed, and survives scene loads meanwhile.
class HouseAdView : public engine::Component {
  public:
    // An interstitial's close button appears after this much real time.
    static constexpr float kInterstitialClosableSeconds = 2.0f;
    // A rewarded video's length: the reward comes at its end.
    static constexpr float kRewardedVideoSeconds = 5.0f;

    struct Callbacks {
        std::function<void()> rewarded;             // once, at the end of a rewarded video
        std::function<void(bool rewarded)> closed;  // once, when the player closes the ad
    };

    // Builds the ad on a new object of `engine` and opens it.
    static HouseAdView* Open(engine::Engine& engine, HouseAdKind kind, Callbacks callbacks);

    HouseAdKind kind() const { return kind_; }
    // Real seconds the ad has been watched (the clock stops while the app is paused).
    float watched() const { return watched_; }
    bool closable() const;
    bool rewarded() const { return rewarded_; }
    // False from the close on, though the object stays until the end of the frame.
    bool open() const { return !closed_; }
    // The close button and the pause request (Escape, Back) do this; before the ad is closable
    // it does nothing.
    void RequestClose();
    // The app went to the background and back: the video stops and goes on with it.
    void SetPaused(bool paused) { paused_ = paused; }

    engine::Button* closeButton() const;

  protected:
    void Update() override;
    void OnDestroy() override;

  private:
    void Build();
    void Refresh();
    void Close();
    void Release();

    HouseAdKind kind_ = HouseAdKind::Interstitial;
    Callbacks callbacks_;
    float watched_ = 0;
    bool paused_ = false;
    bool rewarded_ = false;
    bool closed_ = false;
    bool holding_ = false;
    engine::Ref<engine::GameObject> closeObject_;
    engine::Ref<engine::Text> countdown_;
    engine::Ref<engine::RectTransform> progress_;
};

// The banner: a strip at the bottom (or top) of the screen above the game, which keeps playing
// under it and keeps its touches: the strip takes none.
class HouseBannerView : public engine::Component {
  public:
    // Shows the banner on a new object of `engine`, or moves and resizes the one shown already.
    static HouseBannerView* Show(engine::Engine& engine, BannerSize size, BannerPosition position);
    static HouseBannerView* Shown(engine::Engine& engine);

    BannerSize size() const { return size_; }
    BannerPosition position() const { return position_; }
    engine::RectTransform* strip() const { return strip_.get(); }

  private:
    void Place(BannerSize size, BannerPosition position);

    BannerSize size_ = BannerSize::Banner;
    BannerPosition position_ = BannerPosition::Bottom;
    engine::Ref<engine::RectTransform> strip_;
};

}  // namespace services::desktop
