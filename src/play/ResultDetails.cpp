// The result panels' detail rows.
#include "play/ResultDetails.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace play {

// Shows one song's tallies as text on a result panel. Build creates the Text objects a single
// time, in the layout that compact and oneLine select, and Refresh formats seven values, stores
// them in values_ and writes them to whichever Text objects exist. Both Awake and Refresh go
// through Build, so it does not matter which of them runs first. The label arrays, the value list
// in Refresh, rows_ and values_ all share one index, and ValueOf relies on it to find a value by
// its label.
GAME_REGISTER_COMPONENT(ResultDetails);

namespace {

// After the grades' rows (named by the grade table): their labels, and shorter ones for the
// compact lines.
constexpr const char* kOtherLabels[] = {"Misses", "Longest combo", "Mean error", "Spread"};
constexpr const char* kOtherShortLabels[] = {"Misses", "Max combo", "Mean", "Spread"};
// The first line holds the grades and the misses, the second the combo and the timing.
constexpr size_t kFirstLine = kJudgedGradeCount + 1;

const char* Label(size_t row, bool shortened) {
    if (row < kJudgedGradeCount)
        return kGrades[row].name;
    return (shortened ? kOtherShortLabels : kOtherLabels)[row - kJudgedGradeCount];
}
// The share of a cell's width its label takes; the value follows it.
constexpr float kLabelShare = 0.6f;
// Between a cell's label and its value, in design pixels.
constexpr float kGap = 10;

// With sizeDelta and anchoredPosition at zero the rectangle is exactly the area between the
// anchors, so the text follows the panel's size.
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

// Rounds before choosing the form, so -0.4 gives "0 ms" and not "+0 ms". Halves round away from
// zero: 2.5 gives "+3 ms".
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
    engine::Transform* self = gameObject()->transform();
    if (compact) {
        const size_t count = oneLine ? 1 : lines_.size();
        for (size_t line = 0; line < count; ++line) {
            const float bottom = oneLine ? 0.0f : line == 0 ? 0.5f : 0.0f;
            const float top = oneLine ? 1.0f : bottom + 0.5f;
            lines_[line].Reset(AddText(e, self, line == 0 ? "Grades" : "Timing", {0, bottom},
                                       {1, top}, engine::TextAnchor::MiddleCenter, fontSize,
                                       labelColor));
        }
        return;
    }
    for (size_t i = 0; i < kRows; ++i) {
        const bool first = i < kFirstLine;
        const size_t cells = first ? kFirstLine : kRows - kFirstLine;
        const size_t cell = first ? i : i - kFirstLine;
        const float left = static_cast<float>(cell) / cells;
        const float right = static_cast<float>(cell + 1) / cells;
        const float split = left + (right - left) * kLabelShare;
        const float bottom = first ? 0.5f : 0.0f;
        const float top = bottom + 0.5f;
        engine::Text* label = AddText(e, self, Label(i, false), {left, bottom}, {split, top},
                                      engine::TextAnchor::MiddleRight, fontSize, labelColor);
        label->text = Label(i, false);
        if (auto* rt = label->gameObject()->GetComponent<engine::RectTransform>())
            rt->anchoredPosition = {-kGap / 2, 0};
        engine::Text* value = AddText(e, self, "Value", {split, bottom}, {right, top},
                                      engine::TextAnchor::MiddleLeft, fontSize, valueColor);
        if (auto* rt = value->gameObject()->GetComponent<engine::RectTransform>())
            rt->anchoredPosition = {kGap / 2, 0};
        rows_[i].label.Reset(label);
        rows_[i].value.Reset(value);
    }
}

void ResultDetails::Refresh() {
    Build();
    SceneProcess* s = screen.get();
    if (!s)
        return;
    const PlayStats& st = s->stats();
    const bool anyTap = st.taps() > 0;
    std::array<std::string, kRows> values;
    for (size_t i = 0; i < kJudgedGradeCount; ++i)
        values[i] = fmt::format("{}", st.steps(kGrades[i].value));
    values[kJudgedGradeCount] = fmt::format("{}", st.misses());
    values[kJudgedGradeCount + 1] = fmt::format("{}", st.longestCombo());
    values[kJudgedGradeCount + 2] = anyTap ? FormatErrorMs(st.meanError()) : std::string("-");
    values[kJudgedGradeCount + 3] =
        anyTap ? fmt::format("{} ms", std::lround(st.errorSpread())) : std::string("-");
    for (size_t i = 0; i < kRows; ++i) {
        values_[i] = values[i];
        if (engine::Text* t = rows_[i].value.get())
            t->SetText(values[i]);
    }
    if (compact) {
        std::string line[2];
        for (size_t i = 0; i < kRows; ++i) {
            std::string& out = line[oneLine || i < kFirstLine ? 0 : 1];
            out += fmt::format("{}{} {}", out.empty() ? "" : " · ", Label(i, true), values[i]);
        }
        for (size_t l = 0; l < lines_.size(); ++l) {
            if (engine::Text* t = lines_[l].get())
                t->SetText(line[l]);
        }
    }
}

std::string ResultDetails::ValueOf(std::string_view label) const {
    for (size_t i = 0; i < kRows; ++i) {
        if (label == Label(i, false))
            return values_[i];
    }
    return {};
}

}  // namespace play
