// The win and loss panels' details: the steps of each grade, the misses, the longest combo, and
// the mean and spread of the tap errors, as label-and-value cells in two lines (the grades and
// misses, then the combo and the timing) across the component's own rectangle. Filled
// from the play screen's tallies whenever its panel shows; the stars, score and stored progress
// are the play screen's own and untouched here.
#pragma once

#include "play/Grades.h"
#include "play/SceneProcess.h"

#include "platform/fields.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <array>
#include <string>

namespace play {

class ResultDetails : public engine::Component {
  public:
    // Scene settings.
    engine::Ref<SceneProcess> screen;
    float fontSize = 22;
    // Two centred lines of "label value" pairs instead of cells, for a narrow space (the win
    // card's result column): the labels shorter, the colours the label colour alone.
    bool compact = false;
    // Compact only: the pairs on one line instead of two (the grades, then the timing).
    bool oneLine = false;
    engine::Color labelColor{0.85f, 0.8f, 1, 1};
    engine::Color valueColor{1, 1, 1, 1};

    template <class V>
    void fields(V& v) {
        v("screen", screen);
        v("fontSize", fontSize);
        v("compact", compact);
        v("oneLine", oneLine);
        v("labelColor", labelColor);
        v("valueColor", valueColor);
    }

    // Writes the tallies of the screen's last song into the rows.
    void Refresh();

    // The values as shown, for tests: "Sick" → "12", and so on.
    std::string ValueOf(std::string_view label) const;

  protected:
    void Awake() override;
    void OnEnable() override { Refresh(); }

  private:
    // One a grade a judgement gives, then the misses, the longest combo, the mean and spread.
    static constexpr size_t kRows = kJudgedGradeCount + 4;
    struct Row {
        engine::Ref<engine::Text> label;
        engine::Ref<engine::Text> value;
    };
    void Build();
    std::array<Row, kRows> rows_;
    std::array<engine::Ref<engine::Text>, 2> lines_;
    std::array<std::string, kRows> values_;
    bool built_ = false;
};

// "+3 ms", "-12 ms", "0 ms": a tap error as the panels and the meter show it.
std::string FormatErrorMs(double ms);

}  // namespace play
