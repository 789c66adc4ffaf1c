// Building, timing and closing the desktop's house ads.
#include "platform/services/desktop/HouseAdViews.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/render/Screen.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyBinding.h"
#include "platform/ui/ModalLayer.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace services::desktop {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;

// The content pack's palette (its panels, buttons and backgrounds), so a house ad looks like a
// screen of the game rather than of the platform.
constexpr Color kNight{0.106f, 0.063f, 0.208f, 0.88f};  // #1b1035, the backdrop
constexpr Color kPanel{0.141f, 0.090f, 0.290f, 0.96f};  // #24174a, the dialog panel
constexpr Color kGreen{0.133f, 0.769f, 0.353f, 1.0f};   // #22c45a, the play button
constexpr Color kTrack{1.0f, 1.0f, 1.0f, 0.15f};
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kSoft{1.0f, 1.0f, 1.0f, 0.75f};
constexpr const char* kPanelSprite = "sprites/ui/panel";
constexpr const char* kButtonSprite = "sprites/ui/button-wide";

// Above every canvas of the game; the banner sits under the ads.
constexpr int kAdCanvasOrder = 30000;
constexpr int kBannerCanvasOrder = 29000;

engine::RectTransform* Rect(GameObject* o, Vector2 anchor, Vector2 position, Vector2 size) {
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return rt;
}

GameObject* Child(GameObject* parent, const char* name) {
    return parent->engine().CreateObject(name, parent->transform());
}

engine::Image* Fill(GameObject* o, Color color, bool takesPointers) {
    auto* image = o->AddComponent<engine::Image>();
    image->color = color;
    image->raycastTarget = takesPointers;
    return image;
}

engine::Text* Label(GameObject* o, std::string text, float size, Color color,
                    engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter) {
    auto* label = o->AddComponent<engine::Text>();
    label->text = std::move(text);
    label->fontSize = size;
    label->color = color;
    label->alignment = alignment;
    label->wrap = true;
    return label;
}

// The pack's rounded picture for a panel or a button when it has one; a flat rectangle of its
// colour otherwise.
void PackLook(engine::Image* image, const char* sprite, Color flat) {
    if (engine::Resources::Exists<engine::Sprite>(sprite)) {
        if (auto loaded = engine::Resources::Load<engine::Sprite>(sprite)) {
            image->sprite = loaded;
            image->color = kWhite;
            return;
        }
    }
    image->color = flat;
}

std::string Seconds(float remaining) {
    return std::to_string(static_cast<int>(std::ceil(std::max(remaining, 0.0f))));
}

}  // namespace

// --- The interstitial and the rewarded video ---------------------------------------------------

HouseAdView* HouseAdView::Open(engine::Engine& engine, HouseAdKind kind, Callbacks callbacks) {
    GameObject* root = engine.CreateObject(kind == HouseAdKind::Interstitial
                                               ? "HouseAd (interstitial)"
                                               : "HouseAd (rewarded video)");
    // A menu that starts a song right after asking for an ad loads the play scene under it.
    engine.DontDestroyOnLoad(root);
    root->AddComponent<engine::Canvas>()->sortingOrder = kAdCanvasOrder;
    auto* view = root->AddComponent<HouseAdView>();
    view->kind_ = kind;
    view->callbacks_ = std::move(callbacks);
    view->Build();
    // The game stops under the ad as it does on a phone, where the ad takes the screen.
    engine.HoldGame();
    view->holding_ = true;
    engine::Ref<HouseAdView> self(view);
    engine::ModalLayer::Push(root, [self] {
        if (HouseAdView* v = self.get())
            v->RequestClose();
    });
    view->Refresh();
    return view;
}

void HouseAdView::Build() {
    GameObject* root = gameObject();
    const bool video = kind_ == HouseAdKind::RewardedVideo;

    GameObject* backdrop = Child(root, "Backdrop");
    backdrop->AddComponent<engine::RectTransform>()->StretchToParent();
    // Takes every touch: nothing under the ad may be pressed.
    Fill(backdrop, kNight, true);

    GameObject* panel = Child(root, "Panel");
    Rect(panel, {0.5f, 0.5f}, {0, 0}, {760, 440});
    PackLook(Fill(panel, kPanel, true), kPanelSprite, kPanel);

    // The panel's header band holds the sponsor line and the title in its middle, and the close
    // button at its right end, clear of both.
    Label(Rect(Child(panel, "Sponsor"), {0.5f, 1}, {0, -36}, {420, 36})->gameObject(), "HOUSE AD",
          22, kSoft);
    Label(Rect(Child(panel, "Title"), {0.5f, 1}, {0, -86}, {420, 56})->gameObject(),
          video ? "Rewarded video" : "Rhythm", 46, kWhite);
    Label(Rect(Child(panel, "Body"), {0.5f, 0.5f}, {0, 0}, {640, 110})->gameObject(),
          video ? "Watch to the end to get your reward."
                : "Win a song with two or more stars and it stays unlocked for good.",
          30, kWhite);

    if (video) {
        GameObject* track = Child(panel, "Progress");
        Rect(track, {0.5f, 0}, {0, 110}, {600, 14});
        Fill(track, kTrack, false);
        GameObject* bar = Child(track, "Played");
        auto* rt = bar->AddComponent<engine::RectTransform>();
        rt->anchorMin = {0, 0};
        rt->anchorMax = {0, 1};
        rt->pivot = {0, 0.5f};
        rt->sizeDelta = {0, 0};
        Fill(bar, kGreen, false);
        progress_ = engine::Ref<engine::RectTransform>(rt);
    }
    countdown_ = engine::Ref<engine::Text>(
        Label(Rect(Child(panel, "Countdown"), {0.5f, 0}, {0, 60}, {600, 40})->gameObject(), "",
              26, kSoft));

    GameObject* close = Child(panel, "Close");
    Rect(close, {1, 1}, {-36, -53}, {130, 56});
    PackLook(Fill(close, kGreen, true), kButtonSprite, kGreen);
    auto* button = close->AddComponent<engine::Button>();
    engine::Ref<HouseAdView> self(this);
    button->onClick.AddListener([self] {
        if (HouseAdView* v = self.get())
            v->RequestClose();
    });
    // Escape and Back reach the ad through the modal layer; Enter closes it too.
    close->AddComponent<engine::KeyBinding>()->keys = {"Return", "Keypad Enter"};
    GameObject* word = Child(close, "Label");
    word->AddComponent<engine::RectTransform>()->StretchToParent();
    // On the picture's face, above its drop shadow.
    word->GetComponent<engine::RectTransform>()->anchoredPosition = {0, 2};
    Label(word, "Close", 24, kWhite);
    closeObject_ = engine::Ref<GameObject>(close);
}

bool HouseAdView::closable() const {
    return kind_ == HouseAdKind::RewardedVideo || watched_ >= kInterstitialClosableSeconds;
}

engine::Button* HouseAdView::closeButton() const {
    GameObject* close = closeObject_.get();
    return close ? close->GetComponent<engine::Button>() : nullptr;
}

void HouseAdView::Update() {
    if (closed_)
        return;
    // Real time: the game's own clock stands still under the ad.
    if (!paused_)
        watched_ += engine::Time::unscaledDeltaTime();
    if (kind_ == HouseAdKind::RewardedVideo && !rewarded_ && watched_ >= kRewardedVideoSeconds) {
        rewarded_ = true;
        if (callbacks_.rewarded)
            callbacks_.rewarded();
    }
    Refresh();
}

void HouseAdView::Refresh() {
    if (GameObject* close = closeObject_.get())
        close->SetActive(closable());
    engine::Text* countdown = countdown_.get();
    if (kind_ == HouseAdKind::RewardedVideo) {
        if (countdown)
            countdown->text = rewarded_ ? "Reward earned: close to collect it"
                                        : "Reward in " + Seconds(kRewardedVideoSeconds - watched_);
        if (engine::RectTransform* bar = progress_.get())
            bar->sizeDelta.x = 600 * std::min(watched_ / kRewardedVideoSeconds, 1.0f);
    } else if (countdown) {
        countdown->text =
            closable() ? "" : "You can close this in " + Seconds(kInterstitialClosableSeconds - watched_);
    }
}

void HouseAdView::RequestClose() {
    if (closed_ || !closable())
        return;
    Close();
}

void HouseAdView::Close() {
    closed_ = true;
    Release();
    engine::Destroy(gameObject());
    // Taken out first: whatever the callback does, it runs once.
    auto closed = std::move(callbacks_.closed);
    callbacks_ = {};
    if (closed)
        closed(rewarded_);
}

void HouseAdView::Release() {
    if (holding_) {
        holding_ = false;
        engine().ReleaseGame();
    }
    engine::ModalLayer::Remove(gameObject());
}

void HouseAdView::OnDestroy() {
    // Gone without being closed (its engine going down): the game is let go all the same, and
    // whoever waits for the close hears of it.
    if (!closed_) {
        closed_ = true;
        Release();
        auto closed = std::move(callbacks_.closed);
        callbacks_ = {};
        if (closed)
            closed(false);
    }
}

// --- The banner -------------------------------------------------------------------------------

HouseBannerView* HouseBannerView::Show(engine::Engine& engine, BannerSize size,
                                       BannerPosition position) {
    HouseBannerView* view = Shown(engine);
    if (!view) {
        GameObject* root = engine.CreateObject("HouseBanner");
        engine.DontDestroyOnLoad(root);
        root->AddComponent<engine::Canvas>()->sortingOrder = kBannerCanvasOrder;
        view = root->AddComponent<HouseBannerView>();
        GameObject* strip = Child(root, "Strip");
        view->strip_ = engine::Ref<engine::RectTransform>(strip->AddComponent<engine::RectTransform>());
        // The game goes on under a banner: the strip takes no touches from it.
        Fill(strip, kPanel, false);
        GameObject* text = Child(strip, "Text");
        text->AddComponent<engine::RectTransform>()->StretchToParent();
        Label(text, "HOUSE AD  ·  Rhythm: new songs to unlock every week", 20, kWhite);
    }
    view->Place(size, position);
    return view;
}

HouseBannerView* HouseBannerView::Shown(engine::Engine& engine) {
    return engine.FindObjectOfType<HouseBannerView>();
}

void HouseBannerView::Place(BannerSize size, BannerPosition position) {
    size_ = size;
    position_ = position;
    engine::RectTransform* rt = strip_.get();
    if (!rt)
        return;
    // The networks' sizes are in device-independent points of a phone about 360 points tall in
    // landscape; the design screen is scaled to that.
    const float unit = static_cast<float>(engine::Screen::height()) / 360.0f;
    const float width = static_cast<float>(engine::Screen::width());
    Vector2 points{320, 50};
    switch (size) {
        case BannerSize::Banner: points = {320, 50}; break;
        case BannerSize::Large: points = {320, 90}; break;
        case BannerSize::Rectangle: points = {300, 250}; break;
        case BannerSize::Smart: points = {width / unit, 50}; break;
    }
    const float y = position == BannerPosition::Top ? 1.0f : 0.0f;
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, y};
    rt->anchoredPosition = {0, 0};
    rt->sizeDelta = {std::min(points.x * unit, width), points.y * unit};
}

}  // namespace services::desktop
