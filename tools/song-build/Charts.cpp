// Writing charts from the lead line: per turn, the onsets ranked by how strongly they fall
// (downbeats, long notes, phrase starts) and kept while they respect the difficulty's spacing
// and density; lanes follow the melody's scale steps.
#include "Charts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace songbuild {
namespace {

constexpr double kEpsilon = 1e-6;

struct Rules {
    double density;        // player notes a second the selection aims at
    double minGapBeats;    // closest two onsets may be, in beats...
    double minGapSeconds;  // ...and in seconds, whichever is wider
    bool chords;
};

Rules RulesFor(Difficulty d) {
    switch (d) {
        case Difficulty::Easy:
            return {1.2, 1.0, 0.5, false};
        case Difficulty::Normal:
            return {2.5, 0.5, 0.24, false};
        case Difficulty::Hard:
            return {5.4, 0.25, 0.11, true};
    }
    return {2.5, 0.5, 0.24, false};
}

// How strongly an onset falls in its bar: the downbeat most, then the bar's middle, the beats,
// the half beats.
int Strength(double barBeat, int beatsPerBar) {
    if (std::abs(barBeat) < kEpsilon)
        return 5;
    if (beatsPerBar % 2 == 0 && std::abs(barBeat - beatsPerBar / 2.0) < kEpsilon)
        return 4;
    if (std::abs(barBeat - std::round(barBeat)) < kEpsilon)
        return 3;
    if (std::abs(barBeat * 2 - std::round(barBeat * 2)) < kEpsilon)
        return 2;
    return 1;
}

int Lane(int degree) {
    return ((degree % 4) + 4) % 4;
}

// The judge scores a held note every 300 ms from its start for as long as it is held, until
// 300 ms past its end, and grades each step by how far past the end it falls. A hold that ends
// just after a step (285 ms into one) is scored Sick to its last step when held to its end.
constexpr int kJudgeStep = 300;
constexpr int kJudgeWindow = 300;

int HoldLength(double raw, double written) {
    int ms = static_cast<int>(std::lround(raw));
    if (ms >= 285)
        return (ms - 285) / kJudgeStep * kJudgeStep + 285;
    // A short hold reaches into the release gap when the note is long enough, so that its second
    // step still counts as on time.
    return written >= 295 ? 285 : std::max(1, ms);
}

// How long a note keeps its lane: a press engages every note of the lane within the judge's
// window, so the next note of the lane waits until the window (with a human's slack) has passed
// and, after a hold, until its last step has been scored.
int BusyUntil(const ChartNote& n) {
    int until = n.start + kJudgeWindow + 60;
    if (n.hold > 0)
        until = std::max(until, n.start + (n.hold / kJudgeStep + 1) * kJudgeStep + 60);
    return until;
}

using Busy = std::array<int, 4>;

// The preferred lane when it is free, else the nearest free one (never `not`); -1 when none is.
int FreeLane(const Busy& busy, int preferred, int not_, int start) {
    for (int offset : {0, 1, 3, 2}) {
        int lane = (preferred + offset) % 4;
        if (lane != not_ && busy[static_cast<size_t>(lane)] <= start)
            return lane;
    }
    return -1;
}

void Occupy(Busy& busy, const ChartNote& n) {
    busy[static_cast<size_t>(n.lane)] = BusyUntil(n);
}

}  // namespace

const char* DifficultySuffix(Difficulty d) {
    switch (d) {
        case Difficulty::Easy:
            return "-easy";
        case Difficulty::Normal:
            return "";
        case Difficulty::Hard:
            return "-hard";
    }
    return "";
}

const char* DifficultyName(Difficulty d) {
    switch (d) {
        case Difficulty::Easy:
            return "easy";
        case Difficulty::Normal:
            return "normal";
        case Difficulty::Hard:
            return "hard";
    }
    return "normal";
}

Chart MakeChart(const Score& score, const Performance& performance, Difficulty difficulty) {
    const Rules rules = RulesFor(difficulty);
    const double beat = score.SecondsPerBeat();
    const double minGap = std::max(rules.minGapBeats * beat, rules.minGapSeconds) - 0.002;
    Chart chart;
    chart.difficulty = difficulty;
    Busy lanes[2]{};  // per singer and lane, the ms from which the lane takes a new note
    for (size_t f = 0; f < performance.form.size(); ++f) {
        const FormEntry& entry = performance.form[f];
        ChartSection section;
        section.mustHitSection = entry.turn == Turn::Player;
        section.start = entry.start;
        section.end = entry.end;
        if (entry.turn != Turn::None) {
            std::vector<const LeadEvent*> notes;
            for (const LeadEvent& e : performance.lead)
                if (e.formIndex == static_cast<int>(f))
                    notes.push_back(&e);
            std::vector<double> priority;
            for (size_t i = 0; i < notes.size(); ++i) {
                const LeadEvent& e = *notes[i];
                double p = 2.0 * Strength(e.barBeat, score.beatsPerBar);
                p += e.beats >= 2 - kEpsilon     ? 3
                     : e.beats >= 1 - kEpsilon   ? 2
                     : e.beats >= 0.5 - kEpsilon ? 1
                                                 : 0;
                p += e.afterRest ? 2.5 : 0;
                // A melody's turning points carry it: peaks and valleys over their neighbours.
                if (i > 0 && i + 1 < notes.size()) {
                    int a = notes[i - 1]->pitch, b = e.pitch, c = notes[i + 1]->pitch;
                    if ((b > a && b > c) || (b < a && b < c))
                        p += 1;
                }
                p -= 0.001 * static_cast<double>(i);  // earlier first among equals
                priority.push_back(p);
            }
            std::vector<size_t> order(notes.size());
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return priority[a] > priority[b]; });
            const double seconds = entry.end - entry.start;
            const size_t wanted = static_cast<size_t>(std::lround(rules.density * seconds));
            std::vector<size_t> kept;
            for (size_t i : order) {
                if (kept.size() >= wanted)
                    break;
                bool roomy = std::all_of(kept.begin(), kept.end(), [&](size_t k) {
                    return std::abs(notes[k]->start - notes[i]->start) >= minGap;
                });
                if (roomy)
                    kept.push_back(i);
            }
            std::sort(kept.begin(), kept.end());
            // Two-lane chords on strong taps, one a bar at most, within the density. Never on a
            // hold: the chart player spawns a list's notes in order and holds the next one back
            // until a hold has passed its spawn line, so a hold's partner would come too late.
            std::vector<bool> chord(notes.size(), false);
            if (rules.chords) {
                const double bar = beat * score.beatsPerBar;
                double lastChord = -1e9;
                size_t total = kept.size();
                const size_t cap = static_cast<size_t>(std::floor(5.8 * seconds));
                for (size_t k : kept) {
                    const LeadEvent& e = *notes[k];
                    bool strong =
                        Strength(e.barBeat, score.beatsPerBar) >= 3 && e.beats < 1 - kEpsilon;
                    if (strong && e.start - lastChord >= bar - 0.01 && total < cap) {
                        chord[k] = true;
                        lastChord = e.start;
                        ++total;
                    }
                }
            }
            Busy& busy = lanes[section.mustHitSection ? 1 : 0];
            for (size_t k : kept) {
                const LeadEvent& e = *notes[k];
                ChartNote n;
                n.start = static_cast<int>(std::lround(e.start * 1000));
                if (e.beats >= 1 - kEpsilon)
                    n.hold = HoldLength(e.length * 1000 - std::min(0.25 * beat, 0.15) * 1000,
                                        e.length * 1000);
                n.lane = FreeLane(busy, Lane(e.degree), -1, n.start);
                if (n.lane < 0)
                    continue;  // every lane is still taken by the notes before it
                Occupy(busy, n);
                section.notes.push_back(n);
                bool chorded = false;
                if (chord[k]) {
                    ChartNote partner = n;
                    partner.lane = FreeLane(busy, (n.lane + 2) % 4, n.lane, n.start);
                    if (partner.lane >= 0) {
                        Occupy(busy, partner);
                        section.notes.push_back(partner);
                        chorded = true;
                    }
                }
                ChartStats& s = chart.stats;
                int count = chorded ? 2 : 1;
                (section.mustHitSection ? s.playerNotes : s.opponentNotes) += count;
                if (section.mustHitSection) {
                    s.holds += n.hold > 0 ? count : 0;
                    s.chords += chorded ? 1 : 0;
                }
            }
        }
        if (section.mustHitSection)
            chart.stats.playerSeconds += section.end - section.start;
        chart.sections.push_back(std::move(section));
    }
    return chart;
}

std::string ChartJson(const Score& score, const Chart& chart) {
    using Json = nlohmann::ordered_json;
    Json notes = Json::array();
    for (const ChartSection& s : chart.sections) {
        Json list = Json::array();
        for (const ChartNote& n : s.notes)
            list.push_back(Json{{"note", {n.start, n.lane, n.hold}}});
        notes.push_back(
            Json{{"mustHitSection", s.mustHitSection},
                 {"lengthInSteps",
                  static_cast<int>(std::lround((s.end - s.start) / score.SecondsPerBeat() * 4))},
                 {"sectionNotes", list}});
    }
    Json song{{"song", score.name},
              {"bpm", score.tempo},
              {"speed", score.speed[static_cast<int>(chart.difficulty)]},
              {"player1", "mukbang"},
              {"player2", score.character},
              {"notes", notes}};
    Json root{{"abc", score.title}, {"song", song}};
    // One section a line keeps the file readable and its diffs small.
    std::string out = "{\"abc\": " + root["abc"].dump() + ", \"song\": {";
    bool first = true;
    for (auto it = song.begin(); it != song.end(); ++it) {
        if (it.key() == "notes")
            continue;
        out += (first ? "" : ", ") + Json(it.key()).dump() + ": " + it.value().dump();
        first = false;
    }
    out += ", \"notes\": [\n";
    for (size_t i = 0; i < notes.size(); ++i)
        out += "  " + notes[i].dump() + (i + 1 < notes.size() ? ",\n" : "\n");
    out += "]}}\n";
    return out;
}

}  // namespace songbuild
