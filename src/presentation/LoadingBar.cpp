// The loading bar.
#include "presentation/LoadingBar.h"

#include <fmt/format.h>

#include <cmath>

namespace presentation {

GAME_REGISTER_COMPONENT(LoadingBar);

LoadingBar::~LoadingBar() = default;

void LoadingBar::Awake() {
    Build();
}

void LoadingBar::Build() {
    if (fill_)
        return;
    engine::Engine& e = gameObject()->engine();
    engine::Transform* self = gameObject()->transform();
    auto stretch = [](engine::RectTransform* rt) {
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 0.5f};
        rt->anchoredPosition = {0, 0};
        rt->sizeDelta = {0, 0};
    };
    engine::GameObject* track = e.CreateObject("Track", self);
    auto* trackRect = track->AddComponent<engine::RectTransform>();
    stretch(trackRect);
    auto* trackImage = track->AddComponent<engine::Image>();
    trackImage->color = trackColor;
    trackImage->raycastTarget = false;

    engine::GameObject* fill = e.CreateObject("Fill", track->transform());
    auto* fillRect = fill->AddComponent<engine::RectTransform>();
    fillRect->anchorMin = {0, 0};
    fillRect->anchorMax = {0, 1};
    fillRect->pivot = {0, 0.5f};
    fillRect->anchoredPosition = {0, 0};
    fillRect->sizeDelta = {0, 0};
    auto* fillImage = fill->AddComponent<engine::Image>();
    fillImage->color = fillColor;
    fillImage->raycastTarget = false;
    fill_.Reset(fillRect);

    engine::GameObject* line = e.CreateObject("Line", self);
    auto* lineRect = line->AddComponent<engine::RectTransform>();
    lineRect->anchorMin = {0, 1};
    lineRect->anchorMax = {1, 1};
    lineRect->pivot = {0.5f, 0};
    lineRect->anchoredPosition = {0, 8};
    lineRect->sizeDelta = {0, labelSize + 12};
    auto* text = line->AddComponent<engine::Text>();
    text->fontSize = labelSize;
    text->alignment = engine::TextAnchor::MiddleCenter;
    text->color = labelColor;
    text_.Reset(text);
}

void LoadingBar::Show(const engine::ContentState& state) {
    Build();
    gameObject()->SetActive(true);
    filled_ = state.fraction();
    if (engine::RectTransform* fill = fill_.get())
        fill->anchorMax = {filled_, 1};
    // The line changes with the whole percent, not with every block that arrives.
    const int percent = static_cast<int>(std::floor(filled_ * 100));
    if (percent == percent_)
        return;
    percent_ = percent;
    if (engine::Text* text = text_.get())
        text->SetText(fmt::format("{}: {}%", label, percent));
}

void LoadingBar::Hide() {
    gameObject()->SetActive(false);
}

const std::string& LoadingBar::line() const {
    static const std::string none;
    const engine::Text* text = text_.get();
    return text ? text->text : none;
}

}  // namespace presentation
