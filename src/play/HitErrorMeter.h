// The hit-error meter: a bar on the play screen with the Bad, Good and Sick windows as bands
// (early to the left, late to the right) and a tick for each of the latest 20 tap errors, the
// newest brightest. Shown only when the player turns it on (the setting hitErrorMeter); off, its
// object hides itself and play is as if it were not there.
#pragma once

#include "play/SceneProcess.h"

#include "platform/fields.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <array>
#include <cstddef>

namespace play {

class HitErrorMeter : public engine::Component {
  public:
    // Scene settings: the screen whose tallies it shows, and the pack's colours of the grades.
    engine::Ref<SceneProcess> screen;
    engine::Color badColor{1, 0.69f, 0.25f, 0.55f};
    engine::Color goodColor{0.25f, 0.88f, 1, 0.7f};
    engine::Color sickColor{1, 0.31f, 0.85f, 0.85f};
    engine::Color tickColor{1, 1, 1, 1};
    engine::Color backingColor{0.1f, 0.06f, 0.22f, 0.85f};
    engine::Color labelColor{0.85f, 0.8f, 1, 0.9f};
    float tickWidth = 4;
    // How far the ticks reach above and below the bands, in design pixels.
    float tickOverhang = 7;
    // The bar is at most maxWidth wide and keeps sideClearance free at each side of its parent
    // (the lane pads): on a narrow screen it narrows, down to minWidth.
    float maxWidth = 420;
    float minWidth = 200;
    float sideClearance = 350;
    // Set by the settings when the screen loads; tests and content may force it.
    bool forceShow = false;

    template <class V>
    void fields(V& v) {
        v("screen", screen);
        v("badColor", badColor);
        v("goodColor", goodColor);
        v("sickColor", sickColor);
        v("tickColor", tickColor);
        v("backingColor", backingColor);
        v("labelColor", labelColor);
        v("tickWidth", tickWidth);
        v("tickOverhang", tickOverhang);
        v("maxWidth", maxWidth);
        v("minWidth", minWidth);
        v("sideClearance", sideClearance);
        v("forceShow", forceShow);
    }

    // Where an error of `ms` sits across the bar, 0 (300 ms early) to 1 (300 ms late).
    static float Position(float ms);
    // The ticks in use and the x of tick i in the bar's rectangle (0 to 1), for tests.
    size_t ticksShown() const { return shown_; }
    float tickPosition(size_t i) const;

  protected:
    void Awake() override;
    void LateUpdate() override;

  private:
    void Build();
    void Redraw();
    void Fit();

    std::array<engine::Ref<engine::RectTransform>, PlayStats::kRecent> ticks_;
    std::array<engine::Ref<engine::Image>, PlayStats::kRecent> tickImages_;
    int drawnTaps_ = -1;
    size_t shown_ = 0;
};

}  // namespace play
