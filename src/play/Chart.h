// The chart file's records and the reader that turns a chart text into the two sorted note
// lists, refusing a chart outside the format before anything of the current song is touched.
#pragma once

#include "play/MusicNote.h"

#include <string>
#include <string_view>
#include <vector>

namespace play {

// The chart file's records, filled by the reader below rather than by the engine's record
// mapping. The reader names the section and note of a fault, checks `bpm` and `speed` before the
// notes, and lets through what charts carry in practice and the mapping would refuse: an `abc` or
// `player2` that is not text, a fractional `bpm` (truncated) and triples with extra elements of
// any type. So the records list no fields.
struct ANoteDetail {
    std::vector<double> note;  // start ms, direction 0-7, sustain ms (whole numbers)
};

struct ANote {
    bool mustHitSection = false;
    std::vector<ANoteDetail> sectionNotes;
};

struct ASongInfo {
    std::vector<ANote> notes;
    std::string player2;
    int bpm = 0;
    float speed = 0;
};

struct ASong {
    std::string abc;
    ASongInfo song;
};

// What a chart yields: the player's and the opponent's notes, each ascending by start.
struct ChartData {
    std::vector<MusicNote> musicNotes_musthit;
    std::vector<MusicNote> musicNotes_2;
    float bmp = 120;
    float speed = 1;
};

struct ChartResult {
    bool ok = false;
    std::string error;  // "<name>: <problem>" when refused
    ChartData data;
};

// Maps the text to an ASong and checks it: notes and sectionNotes present, every triple of at
// least three numbers within int range, direction 0-7, bpm and speed positive.
ChartResult ReadChart(std::string_view text, std::string_view name);

// Splits and sorts the notes of a mapped chart.
ChartData SplitChart(const ASong& song);

// The note travel time `speedMove`, seconds: the vertical distance between the lane-0 spawn point
// and the lane-0 target, over the chart's speed, times a third.
float NoteTravelTime(float spawnY, float targetY, float speed);

}  // namespace play
