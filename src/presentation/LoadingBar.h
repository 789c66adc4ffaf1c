// The bar a screen shows while the files it needs are still on their way (a song's stems and
// charts in the browser): a track filling from the left as they arrive, in the look of the
// rewarded video's progress, and a line above it saying what loads and how far along it is.
#pragma once

#include "platform/content.h"
#include "platform/fields.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <string>

namespace presentation {

class LoadingBar : public engine::Component {
  public:
    ~LoadingBar() override;

    // Scene settings.
    std::string label = "Loading the song";  // what loads; the line adds how far along it is
    engine::Color trackColor{1, 1, 1, 0.15f};
    engine::Color fillColor{0.133f, 0.769f, 0.353f, 1};  // the play button's green
    engine::Color labelColor{1, 1, 1, 0.9f};
    float labelSize = 26;

    template <class V>
    void fields(V& v) {
        v("label", label);
        v("trackColor", trackColor);
        v("fillColor", fillColor);
        v("labelColor", labelColor);
        v("labelSize", labelSize);
    }

    // Shows the bar at where the files stand ("Loading the song: 42%").
    void Show(const engine::ContentState& state);
    void Hide();
    // The share of the track filled, and the line shown, for tests.
    float filled() const { return filled_; }
    const std::string& line() const;

  protected:
    void Awake() override;

  private:
    void Build();

    engine::Ref<engine::RectTransform> fill_;
    engine::Ref<engine::Text> text_;
    float filled_ = 0;
    int percent_ = -1;
};

}  // namespace presentation
