// The result panels' detail rows.
#include "play/ResultDetails.h"

#include <fmt/format.h>

#include <cmath>

namespace play {

GAME_REGISTER_COMPONENT(ResultDetails);

namespace {

constexpr const char* kLabels[] = {"Sick",          "Good",       "Bad",   "Misses",
                                   "Longest combo", "Mean error", "Spread"};
// The first four rows fill the grades column, the other three the timing column.
constexpr size_t kGradeRows = 4;
// The share of a row's width its label takes; the value is right-aligned in the rest.
constexpr float kLabelShare = 0.68f;

engine::Text* AddText(engine::Engine& engine, engine::Transform* parent, const char* name,
                      engine::Vector2 anchorMin, engine::Vector2 anchorMax,
                      engine::TextAnchor alignment, float fontSize, engine::Color color) {
    engine::GameObject* o = engine.CreateObject(name, parent);
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = {0, 0};
    rt->sizeDelta = {0, 0};
    auto* t = o->AddComponent<engine::Text>();
    t->fontSize = fontSize;
    t->alignment = alignment;
    t->color = color;
    t->raycastTarget = false;
    return t;
}

}  // namespace

std::string FormatErrorMs(double ms) {
    const long rounded = std::lround(ms);
    return rounded == 0 ? std::string("0 ms") : fmt::format("{:+d} ms", rounded);
}

void ResultDetails::Awake() {
    Build();
}

void ResultDetails::Build() {
    if (built_)
        return;
    built_ = true;
    engine::Engine& e = gameObject()->engine();
    for (size_t i = 0; i < kRows; ++i) {
        const bool first = i < kGradeRows;
        engine::RectTransform* column = (first ? grades : timing).get();
        if (!column)
            continue;
        const size_t index = first ? i : i - kGradeRows;
        // Rows from the top, each a quarter of the column.
        const float top = 1.0f - static_cast<float>(index) / kGradeRows;
        const float bottom = top - 1.0f / kGradeRows;
        rows_[i].label.Reset(AddText(e, column->transform(), kLabels[i], {0, bottom},
                                     {kLabelShare, top}, engine::TextAnchor::MiddleLeft, fontSize,
                                     labelColor));
        rows_[i].label->text = kLabels[i];
        rows_[i].value.Reset(AddText(e, column->transform(), "Value", {kLabelShare, bottom},
                                     {1, top}, engine::TextAnchor::MiddleRight, fontSize,
                                     valueColor));
    }
}

void ResultDetails::Refresh() {
    Build();
    SceneProcess* s = screen.get();
    if (!s)
        return;
    const PlayStats& st = s->stats();
    const bool anyTap = st.taps() > 0;
    const std::string values[kRows] = {
        fmt::format("{}", st.steps(PressState::Sick)),
        fmt::format("{}", st.steps(PressState::Good)),
        fmt::format("{}", st.steps(PressState::Bad)),
        fmt::format("{}", st.misses()),
        fmt::format("{}", st.longestCombo()),
        anyTap ? FormatErrorMs(st.meanError()) : std::string("-"),
        anyTap ? fmt::format("{} ms", std::lround(st.errorSpread())) : std::string("-"),
    };
    for (size_t i = 0; i < kRows; ++i) {
        if (engine::Text* t = rows_[i].value.get())
            t->SetText(values[i]);
    }
}

std::string ResultDetails::ValueOf(std::string_view label) const {
    for (size_t i = 0; i < kRows; ++i) {
        if (label == kLabels[i])
            return rows_[i].value ? rows_[i].value->text : std::string();
    }
    return {};
}

}  // namespace play
