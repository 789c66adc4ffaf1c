// Writing charts from the lead line: per turn, the onsets ranked by how strongly they fall
// (downbeats, long notes, phrase starts) and kept while they respect the difficulty's spacing
// and density; lanes follow the melody's scale steps.
#include "Charts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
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
            // Two-lane chords on the strongest long notes, one a bar at most, within the density.
            std::vector<bool> chord(notes.size(), false);
            if (rules.chords) {
                const double bar = beat * score.beatsPerBar;
                double lastChord = -1e9;
                size_t total = kept.size();
                const size_t cap = static_cast<size_t>(std::floor(5.8 * seconds));
                for (size_t k : kept) {
                    const LeadEvent& e = *notes[k];
                    bool strong = Strength(e.barBeat, score.beatsPerBar) >= 4 ||
                                  (e.beats >= 1 - kEpsilon && e.afterRest);
                    if (strong && e.start - lastChord >= bar - 0.01 && total < cap) {
                        chord[k] = true;
                        lastChord = e.start;
                        ++total;
                    }
                }
            }
            for (size_t k : kept) {
                const LeadEvent& e = *notes[k];
                ChartNote n;
                n.start = static_cast<int>(std::lround(e.start * 1000));
                n.lane = Lane(e.degree);
                if (e.beats >= 1 - kEpsilon) {
                    double release = std::min(0.25 * beat, 0.15);
                    n.hold =
                        std::max(0, static_cast<int>(std::lround((e.length - release) * 1000)));
                }
                section.notes.push_back(n);
                if (chord[k]) {
                    ChartNote partner = n;
                    partner.lane = (n.lane + 2) % 4;
                    section.notes.push_back(partner);
                }
                ChartStats& s = chart.stats;
                int count = chord[k] ? 2 : 1;
                (section.mustHitSection ? s.playerNotes : s.opponentNotes) += count;
                if (section.mustHitSection) {
                    s.holds += n.hold > 0 ? count : 0;
                    s.chords += chord[k] ? 1 : 0;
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
