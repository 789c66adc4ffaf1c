// The three charts of a song, written from its lead line: every chart note sits on a lead
// onset, held notes hold where the lead holds a beat or more, and the easier charts keep the
// strongest onsets of each phrase.
#pragma once

#include "Arrange.h"

#include <string>
#include <vector>

namespace songbuild {

enum class Difficulty { Easy = 0, Normal = 1, Hard = 2 };

struct ChartNote {
    int start = 0;  // ms
    int lane = 0;   // 0-3
    int hold = 0;   // ms, 0 for a tap
};

struct ChartSection {
    bool mustHitSection = false;
    double start = 0, end = 0;  // seconds
    std::vector<ChartNote> notes;
};

struct ChartStats {
    int playerNotes = 0;
    int opponentNotes = 0;
    int holds = 0;
    int chords = 0;            // onsets with two lanes
    double playerSeconds = 0;  // how long the player's turns last
    double density() const { return playerSeconds > 0 ? playerNotes / playerSeconds : 0; }
};

struct Chart {
    Difficulty difficulty = Difficulty::Normal;
    std::vector<ChartSection> sections;
    ChartStats stats;
};

// Suffix of the chart's file name: "-easy", "" or "-hard".
const char* DifficultySuffix(Difficulty d);
const char* DifficultyName(Difficulty d);

Chart MakeChart(const Score& score, const Performance& performance, Difficulty difficulty);
// The chart file's text, as the game's chart reader takes it.
std::string ChartJson(const Score& score, const Chart& chart);

}  // namespace songbuild
