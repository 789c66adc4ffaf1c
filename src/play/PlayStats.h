// What a song's judgements add up to beyond the score: the steps of each grade, the misses, the
// longest combo, and the error of every tap (its mean and spread, and the latest few for the
// hit-error meter). Kept by the play screen beside its own counters, which it never changes.
#pragma once

#include "play/Grades.h"
#include "play/MusicNote.h"

#include <array>
#include <cstddef>

namespace play {

class PlayStats {
  public:
    // How many of the latest tap errors are kept.
    static constexpr size_t kRecent = 20;

    void Reset() { *this = PlayStats(); }
    // A scoring step of `grade`; `combo` is the combo after it.
    void Step(PressState grade, int combo);
    void Miss() { ++misses_; }
    // A tap's error in ms (negative early, positive late).
    void Tap(float errorMs);

    int steps(PressState grade) const;
    int misses() const { return misses_; }
    int longestCombo() const { return longestCombo_; }
    int taps() const { return taps_; }
    // Mean and spread (standard deviation) of the tap errors, in ms; 0 without taps.
    double meanError() const;
    double errorSpread() const;
    // The latest tap errors, oldest first (at most kRecent), and how many there are.
    size_t recentCount() const { return recentCount_; }
    float recent(size_t i) const;

  private:
    std::array<int, kGradeCount> steps_{};  // by the grade table's rows
    int misses_ = 0;
    int longestCombo_ = 0;
    int taps_ = 0;
    double errorSum_ = 0;
    double errorSquares_ = 0;
    std::array<float, kRecent> recent_{};
    size_t recentNext_ = 0;
    size_t recentCount_ = 0;
};

}  // namespace play
