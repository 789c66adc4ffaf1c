// The grades of a scoring step in one table: each grade's value, name, pop-up, points, health
// change and window, read by the judge, the play screen, the statistics, the hit-error meter, the
// chart runner and the result panels.
#pragma once

#include "play/JudgeWindows.h"
#include "play/MusicNote.h"

#include <array>
#include <cstddef>

namespace play {

struct Grade {
    PressState value;
    const char* name;
    // The entry of the play screen's `perfectEffects` that pops up.
    size_t popUp;
    // The combo goes up by one (and the step earns `basePoints` + 2 × the new combo), or resets
    // to 0 (and the step earns `basePoints`).
    bool keepsCombo;
    int basePoints;
    // Added to the health bar.
    float health;
    // A step grades so when the clock lies from this many ms before the note's start to as many
    // after its end, both included (checked best grade first); negative: no step grades so
    // by its time (the play screen still handles the grade).
    float window;
};

// Best first. The judge gives the first grade whose window holds the step; a step the windows
// of the first two do not hold was still engaged (within JudgeWindows::deltaBefor or `delta`),
// and Bad's window is the engage window.
inline constexpr std::array<Grade, 4> kGrades{{
    {PressState::Sick, "Sick", 0, true, 20, 1.0f, 50},
    {PressState::Good, "Good", 1, true, 10, 0.75f, 100},
    {PressState::Bad, "Bad", 2, false, 5, 0.5f, JudgeWindows::deltaBefor},
    {PressState::Shit, "Shit", 3, false, 0, 0.25f, -1},
}};
inline constexpr size_t kGradeCount = kGrades.size();

// The grades a judgement gives (the rows with a window), which lead the table.
inline constexpr size_t kJudgedGradeCount = [] {
    size_t n = 0;
    while (n < kGrades.size() && kGrades[n].window >= 0)
        ++n;
    return n;
}();
static_assert(
    [] {
        for (size_t i = kJudgedGradeCount; i < kGrades.size(); ++i) {
            if (kGrades[i].window >= 0)
                return false;
        }
        return true;
    }(),
    "the grades a judgement gives lead the table");

// The table's row of a grade; a value outside the enumeration reads as the last row, the
// grade the play screen handles as "any other".
constexpr const Grade& GradeOf(PressState value) {
    for (const Grade& g : kGrades) {
        if (g.value == value)
            return g;
    }
    return kGrades.back();
}

// The row's place in the table (0 best), for arrays kept per grade.
constexpr size_t GradeIndex(PressState value) {
    for (size_t i = 0; i < kGrades.size(); ++i) {
        if (kGrades[i].value == value)
            return i;
    }
    return kGrades.size() - 1;
}

// The grade of a scoring step at song-clock `T` of a note from `start` to `end` (its start for
// a tap): the best whose window holds it, else Bad (an engaged note is always within reach).
constexpr PressState GradeAt(float T, float start, float end) {
    for (const Grade& g : kGrades) {
        if (g.window >= 0 && start - g.window <= T && T <= end + g.window)
            return g.value;
    }
    return PressState::Bad;
}

}  // namespace play
