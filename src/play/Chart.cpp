// Chart text to records to note lists. The JSON library stays inside this file.
#include "play/Chart.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace play {
namespace {

using Json = nlohmann::json;

// Turns chart JSON into two sorted note lists in stages: ReadChart parses the text, MapChart
// checks it and copies it into records, and SplitChart deals the notes out by side. MapChart
// throws a Refusal at the first thing it cannot accept; ReadChart catches it and puts the chart's
// name in front of the problem. A chart is taken whole or not at all, since data and ok are set
// only after the checks have passed.
struct Refusal {
    std::string problem;
};

// A null value counts as missing. The pointer leads into the parsed tree and is good only while
// that tree lives.
const Json* Member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Asked before a double is cast to int, because casting a value outside the int range is
// undefined. Infinities and NaN fail as well.
bool InIntRange(double v) {
    return std::isfinite(v) && v >= static_cast<double>(std::numeric_limits<int>::min()) &&
           v <= static_cast<double>(std::numeric_limits<int>::max());
}

ASong MapChart(const Json& root) {
    if (!root.is_object())
        throw Refusal{"the chart is not a JSON object"};
    ASong out;
    // Optional: a missing value or one of another type leaves the default. Types are checked
    // before get throughout, because a mismatch would throw the library's own exception, which
    // ReadChart does not catch around MapChart.
    if (const Json* abc = Member(root, "abc"); abc && abc->is_string())
        out.abc = abc->get<std::string>();
    const Json* song = Member(root, "song");
    if (!song || !song->is_object())
        throw Refusal{"missing \"song\" object"};
    ASongInfo& info = out.song;
    if (const Json* p2 = Member(*song, "player2"); p2 && p2->is_string())
        info.player2 = p2->get<std::string>();

    const Json* bpm = Member(*song, "bpm");
    if (!bpm || !bpm->is_number())
        throw Refusal{"missing or non-numeric \"bpm\""};
    double bpmValue = bpm->get<double>();
    // Values below 1 are refused, so 0.5 cannot turn into a tempo of 0 in the cast below, which
    // drops fractions: 120.7 becomes 120.
    if (!(bpmValue >= 1) || !InIntRange(bpmValue))
        throw Refusal{fmt::format("\"bpm\" must be a positive integer, not {}", bpm->dump())};
    info.bpm = static_cast<int>(bpmValue);

    const Json* speed = Member(*song, "speed");
    if (!speed || !speed->is_number())
        throw Refusal{"missing or non-numeric \"speed\""};
    double speedValue = speed->get<double>();
    // Below the smallest float the travel time would be infinite.
    if (!(speedValue > 0) || !(static_cast<float>(speedValue) > 0) ||
        !std::isfinite(static_cast<float>(speedValue)))
        throw Refusal{fmt::format("\"speed\" must be positive, not {}", speed->dump())};
    info.speed = static_cast<float>(speedValue);

    const Json* notes = Member(*song, "notes");
    if (!notes || !notes->is_array())
        throw Refusal{"missing \"notes\" array"};
    info.notes.reserve(notes->size());
    for (size_t s = 0; s < notes->size(); ++s) {
        const Json& section = (*notes)[s];
        if (!section.is_object())
            throw Refusal{fmt::format("section {} is not an object", s)};
        ANote& a = info.notes.emplace_back();
        // When absent, the record keeps its default. A wrong type is refused rather than ignored,
        // because this flag decides whose notes the section holds.
        if (const Json* must = Member(section, "mustHitSection")) {
            if (!must->is_boolean())
                throw Refusal{fmt::format("section {}: \"mustHitSection\" is not a boolean", s)};
            a.mustHitSection = must->get<bool>();
        }
        const Json* sectionNotes = Member(section, "sectionNotes");
        if (!sectionNotes || !sectionNotes->is_array())
            throw Refusal{fmt::format("section {}: missing \"sectionNotes\" array", s)};
        a.sectionNotes.reserve(sectionNotes->size());
        for (size_t n = 0; n < sectionNotes->size(); ++n) {
            const Json& detail = (*sectionNotes)[n];
            const Json* triple = detail.is_object() ? Member(detail, "note") : nullptr;
            if (!triple || !triple->is_array())
                throw Refusal{fmt::format("section {} note {}: missing \"note\" array", s, n)};
            // Elements after the third are allowed and ignored.
            if (triple->size() < 3)
                throw Refusal{fmt::format("section {} note {}: \"note\" has {} numbers, needs 3", s,
                                          n, triple->size())};
            ANoteDetail& d = a.sectionNotes.emplace_back();
            d.note.reserve(3);
            for (size_t e = 0; e < 3; ++e) {
                const Json& v = (*triple)[e];
                if (!v.is_number() || !InIntRange(v.get<double>()))
                    throw Refusal{fmt::format(
                        "section {} note {}: element {} is not a number in range ({})", s, n, e,
                        v.is_number() ? v.dump() : std::string(v.type_name()))};
                // Stored as a double but whole and within int range, so the casts in SplitChart
                // lose nothing: 1200.9 is kept as 1200.
                d.note.push_back(std::trunc(v.get<double>()));
            }
            double direction = d.note[1];
            // Tests the truncated value, so 7.9 passes as 7 while 8 is refused.
            if (direction < 0 || direction > 7)
                throw Refusal{fmt::format("section {} note {}: direction {} is outside 0 to 7", s,
                                          n, direction)};
        }
    }
    return out;
}

void SortByStart(std::vector<MusicNote>& list) {
    std::sort(list.begin(), list.end(),
              [](const MusicNote& a, const MusicNote& b) { return CompareStart(a, b) < 0; });
}

}  // namespace

// Reads three numbers from each note without checking, so the records must have the shape MapChart
// gives them.
ChartData SplitChart(const ASong& song) {
    ChartData data;
    data.bmp = static_cast<float>(song.song.bpm);
    data.speed = song.song.speed;
    for (const ANote& section : song.song.notes) {
        for (const ANoteDetail& detail : section.sectionNotes) {
            int start = static_cast<int>(detail.note[0]);
            int direction = static_cast<int>(detail.note[1]);
            int length = static_cast<int>(detail.note[2]);
            // Directions 0 to 3 belong to the side the section is marked for, 4 to 7 to the other.
            // With mustHitSection set, 2 is the player's and 5 is not; with it clear, 5 is the
            // player's and 2 is not.
            bool player = (section.mustHitSection && direction <= 3) ||
                          (!section.mustHitSection && direction > 3);
            // The note's constructor reduces the direction to its lane: from here on a key is a
            // lane 0-3 and nothing reduces it again.
            if (player) {
                data.musicNotes_musthit.emplace_back(start, direction, length, true, nullptr);
            } else {
                data.musicNotes_2.emplace_back(start, direction, length, false, nullptr);
            }
        }
    }
    // Notes arrive section by section and need not be in time order, so each list is sorted once
    // it is complete.
    SortByStart(data.musicNotes_musthit);
    SortByStart(data.musicNotes_2);
    return data;
}

// The absolute distance makes the direction of travel irrelevant: from 10 to 4 at speed 2 is 6 / 2
// * 0.33333334, about 1. Speed must not be zero; MapChart accepts only positive ones.
float NoteTravelTime(float spawnY, float targetY, float speed) {
    // The float nearest to a third, multiplied rather than divided by 3: the timings of every
    // chart depend on this exact rounding.
    return std::fabs(spawnY - targetY) / speed * 0.33333334f;
}

ChartResult ReadChart(std::string_view text, std::string_view name) {
    ChartResult result;
    Json root;
    // Parsing has its own try block, so text that is not JSON is reported with the library's
    // message, apart from valid JSON that is no usable chart.
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        result.error = fmt::format("{}: not JSON ({})", name, e.what());
        return result;
    }
    try {
        ASong song = MapChart(root);
        result.data = SplitChart(song);
        // Set last, so ok is true only when data has been filled.
        result.ok = true;
    } catch (const Refusal& r) {
        result.error = fmt::format("{}: {}", name, r.problem);
    }
    return result;
}

}  // namespace play
