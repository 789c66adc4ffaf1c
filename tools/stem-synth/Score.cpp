// Reading a song score and its chart: note strings into timed notes on the chart's beat grid.
#include "Score.h"

#include "platform/files.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

namespace stemsynth {
namespace {

using Json = nlohmann::json;

// The longest song a score may describe; a typo in a tempo or a chart time should fail the
// build, not fill the disk.
constexpr double kMaxSongSeconds = 15 * 60;

// Both failures end as a runtime_error; the parser's own message lacks the path, so it is added
// here.
Json ReadJson(const std::filesystem::path& file) {
    engine::FileText read = engine::ReadFileCapped(file, engine::kMaxTextAssetBytes, "a score");
    if (!read.ok())
        throw std::runtime_error(read.error);
    try {
        return Json::parse(read.text);
    } catch (const Json::exception& e) {
        throw std::runtime_error(fmt::format("{}: {}", file.string(), e.what()));
    }
}

// Only a missing key yields the fallback. A value of another type, null included, is an error that
// names the key, and the callers add the track and file.
double Number(const Json& object, const char* key, double fallback) {
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (!it->is_number())
        throw std::runtime_error(fmt::format("\"{}\" must be a number", key));
    return it->get<double>();
}

Instrument ParseInstrument(const std::string& name) {
    static const std::map<std::string, Instrument> names = {
        {"kick", Instrument::Kick},  {"snare", Instrument::Snare}, {"hat", Instrument::Hat},
        {"bass", Instrument::Bass},  {"pluck", Instrument::Pluck}, {"pad", Instrument::Pad},
        {"voice", Instrument::Voice}};
    auto it = names.find(name);
    if (it == names.end())
        throw std::runtime_error(fmt::format(
            "unknown instrument \"{}\" (kick, snare, hat, bass, pluck, pad, voice)", name));
    return it->second;
}

bool IsDrum(Instrument i) {
    return i == Instrument::Kick || i == Instrument::Snare || i == Instrument::Hat;
}

// "1", "0.5", "1/3" beats.
double ParseBeats(const std::string& text) {
    // Counts the characters understood; 0 marks the text as bad, whichever branch or exception led
    // there.
    size_t used = 0;
    double value = 0;
    try {
        size_t slash = text.find('/');
        if (slash == std::string::npos) {
            value = std::stod(text, &used);
            // std::stod stops quietly at the first odd character, so "1x" gives 1 with one of two
            // characters used and is refused.
            used = used == text.size() ? used : 0;
        } else {
            size_t a = 0, b = 0;
            double num = std::stod(text.substr(0, slash), &a);
            double den = std::stod(text.substr(slash + 1), &b);
            value = num / den;
            // Both halves must be read to their ends. For "1/3" the slash is at 1, a is 1 and b is
            // 3 - 1 - 1 = 1, so it passes; "1/2/3" leaves b at 1 where 3 is needed.
            used = a == slash && b == text.size() - slash - 1 ? text.size() : 0;
        }
    } catch (const std::exception&) {
        used = 0;
    }
    // Written as !(value > 0) so that the NaN of "0/0" fails as well; "1/0" is infinite and fails
    // the upper limit.
    if (used == 0 || !(value > 0) || value > 1024)
        throw std::runtime_error(
            fmt::format("bad length \"{}\" (beats, like 1, 0.5 or 1/3)", text));
    return value;
}

struct Step {
    std::vector<double> hz;  // empty for a rest; one 0 entry for a drum hit
    double beats = 1;
};

// "A2:1 r:0.5 C4+E4+G4:2 | x:1" — bar lines are for the reader only.
std::vector<Step> ParseSteps(const std::string& text, Instrument instrument) {
    std::vector<Step> steps;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (word == "|")
            continue;
        Step step;
        size_t colon = word.find(':');
        // Without a colon the count is npos and substr takes the whole word, while the step keeps
        // its default of one beat.
        std::string what = word.substr(0, colon);
        if (colon != std::string::npos)
            step.beats = ParseBeats(word.substr(colon + 1));
        if (what == "r") {
            // a rest
        } else if (IsDrum(instrument)) {
            if (what != "x")
                throw std::runtime_error(
                    fmt::format("\"{}\": a drum track plays x (a hit) or r (a rest)", word));
            // The entry carries no pitch, but ReadSong emits one note per entry, so without it the
            // hit would be a rest.
            step.hz.push_back(0);
        } else {
            size_t from = 0;
            for (;;) {
                size_t plus = what.find('+', from);
                // For "C4+E4+G4" the plus signs are at 2 and 5, then npos, where substr clips the
                // huge count to the end. A trailing plus leaves an empty piece, which PitchHz
                // refuses.
                step.hz.push_back(PitchHz(what.substr(from, plus - from)));
                if (plus == std::string::npos)
                    break;
                from = plus + 1;
            }
        }
        steps.push_back(std::move(step));
    }
    // Rests count as steps here. An empty list must not get through: a repeating track in ReadSong
    // would then never advance.
    if (steps.empty())
        throw std::runtime_error("\"notes\" holds no notes");
    return steps;
}

struct ChartNote {
    double start;  // seconds
    double sustain;
    int lane;
};

struct ChartInfo {
    double bpm = 0;
    std::vector<ChartNote> notes;
};

ChartInfo ReadChartInfo(const std::filesystem::path& file) {
    Json root = ReadJson(file);
    // Builds the exception and leaves the throw to the caller, so each check visibly ends there.
    auto fail = [&](const std::string& what) {
        return std::runtime_error(fmt::format("{}: {}", file.string(), what));
    };
    if (!root.is_object() || !root.contains("song") || !root["song"].is_object())
        throw fail("no \"song\" object");
    const Json& song = root["song"];
    ChartInfo info;
    // Each lookup follows a contains test because operator[] on a const Json must not be given a
    // missing key. The floor of 1 keeps a beat at 60 seconds or less.
    if (!song.contains("bpm") || !song["bpm"].is_number() || !(song["bpm"].get<double>() >= 1))
        throw fail("\"bpm\" must be a positive number");
    info.bpm = song["bpm"].get<double>();
    if (!song.contains("notes") || !song["notes"].is_array())
        throw fail("no \"notes\" array");
    for (const Json& section : song["notes"]) {
        if (!section.is_object() || !section.contains("sectionNotes") ||
            !section["sectionNotes"].is_array())
            throw fail("a section without a \"sectionNotes\" array");
        for (const Json& detail : section["sectionNotes"]) {
            // Points into root, which outlives the loop, so nothing is copied; null stands for an
            // entry without a "note".
            const Json* triple =
                detail.is_object() && detail.contains("note") ? &detail["note"] : nullptr;
            if (!triple || !triple->is_array() || triple->size() < 2 || !(*triple)[0].is_number() ||
                !(*triple)[1].is_number())
                throw fail("a note that is not {\"note\": [time, lane, length]}");
            // The length is optional: a missing or non-numeric third element makes the note a tap.
            double sustain =
                triple->size() > 2 && (*triple)[2].is_number() ? (*triple)[2].get<double>() : 0.0;
            double time = (*triple)[0].get<double>();
            double lane = (*triple)[1].get<double>();
            // Times are still in milliseconds here. Lane -1 is let through and SingChart passes
            // over it.
            if (!(time >= 0) || time > kMaxSongSeconds * 1000 || !(lane >= -1) || lane > 1000)
                throw fail(fmt::format("a note at {} ms in lane {} is out of range", time, lane));
            // Milliseconds become seconds, and a negative length becomes 0: [1500, 2, 250] is
            // stored as start 1.5, sustain 0.25, lane 2.
            info.notes.push_back(
                {time / 1000, std::min(std::max(sustain, 0.0), 1e7) / 1000, int(lane)});
        }
    }
    // ReadSong takes the front note as its origin, so the list must not be empty.
    if (info.notes.empty())
        throw fail("the chart has no notes");
    // Ascending starts are relied on twice: ReadSong takes the first note as beat 0, and SingChart
    // looks only forward for the next syllable and only back at the last one.
    std::sort(info.notes.begin(), info.notes.end(),
              [](const ChartNote& a, const ChartNote& b) { return a.start < b.start; });
    return info;
}

// The vocal line sings the chart: one syllable per chart note, on the pitch its lane names, held
// for the note's sustain (half a beat for a tap) and cut where the next syllable starts.
std::vector<Note> SingChart(const ChartInfo& chart, const std::vector<double>& laneHz,
                            double beat) {
    std::vector<Note> notes;
    for (size_t i = 0; i < chart.notes.size(); ++i) {
        const ChartNote& c = chart.notes[i];
        if (c.lane < 0)
            continue;
        if (!notes.empty() && std::abs(notes.back().start - c.start) < 1e-6)
            continue;  // both singers at once: one voice is enough for the demo
        // A hold rings a quarter beat past its sustain. At 120 bpm a beat is 0.5 s, so a 1 s hold
        // lasts 1.125 s and a tap 0.25 s, before any cut.
        double duration = c.sustain > 0 ? c.sustain + beat / 4 : beat / 2;
        for (size_t j = i + 1; j < chart.notes.size(); ++j) {
            // Skips notes that start together with this one; they would cut the syllable to
            // nothing.
            if (chart.notes[j].start > c.start + 1e-6) {
                // Leaves 20 ms of silence before the next start so that the syllables stay apart.
                duration = std::min(duration, chart.notes[j].start - c.start - 0.02);
                break;
            }
        }
        // The 0.05 s floor is applied last and so wins over the cut: with the next note 0.06 s
        // away, 0.04 is raised to 0.05. Lanes wrap around the pitch list, lane 5 of four pitches
        // taking entry 1, so laneHz must not be empty.
        notes.push_back({c.start, std::max(duration, 0.05), laneHz[size_t(c.lane) % laneHz.size()],
                         int(notes.size())});
    }
    return notes;
}

}  // namespace

double PitchHz(const std::string& name) {
    // Semitones above C, indexed by letter from A, because octave numbers change at C.
    static const int semitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    auto bad = [&] {
        return std::runtime_error(fmt::format("bad pitch \"{}\" (like A4, C#3, Bb2)", name));
    };
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        throw bad();
    int note = semitone[name[0] - 'A'];
    size_t at = 1;
    // The size check above guarantees that this character exists. Case matters: a small b is a
    // flat, a capital B only a note.
    if (name[at] == '#' || name[at] == 'b') {
        note += name[at] == '#' ? 1 : -1;
        ++at;
    }
    // Exactly one octave digit, 0 to 8, must end the name. The length is compared first, so "C#"
    // fails before the missing digit is looked at.
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '8')
        throw bad();
    // "Bb2" gives 12 * 3 + 11 - 1 = 46, and "A4" gives 60 + 9 = 69, the key that the next line
    // tunes to 440 Hz.
    int midi = 12 * (name[at] - '0' + 1) + note;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

Song ReadSong(const std::filesystem::path& scoreFile) {
    Json score = ReadJson(scoreFile);
    if (!score.is_object() || !score.contains("chart") || !score["chart"].is_string())
        throw std::runtime_error(fmt::format(
            "{}: the score names no \"chart\" to take its tempo from", scoreFile.string()));
    // The chart path is relative to the score's own folder. This stays outside the try below
    // because chart errors already name the chart file.
    ChartInfo chart = ReadChartInfo(scoreFile.parent_path() / score["chart"].get<std::string>());

    Song song;
    song.bpm = chart.bpm;
    const double beat = 60.0 / song.bpm;
    // Beat 0 of every track is the chart's first note, so the music's downbeats fall where the
    // player presses; negative beats play before it (a count-in).
    const double origin = chart.notes.front().start;
    // The last note to start need not be the last to end, since an earlier hold can outlast it, so
    // all ends are compared.
    double lastEnd = 0;
    for (const ChartNote& n : chart.notes)
        lastEnd = std::max(lastEnd, n.start + n.sustain);

    try {
        double rate = Number(score, "sampleRate", 48000);
        if (rate < 8000 || rate > 96000)
            throw std::runtime_error("\"sampleRate\" must be 8000 to 96000");
        song.sampleRate = int(rate);
        double tail = Number(score, "tail", 2.0);
        if (!(tail >= 0) || tail > 60)
            throw std::runtime_error("\"tail\" must be 0 to 60 seconds");
        // The length follows from the chart alone: notes ending at 90 s with the default tail make
        // 92 s. Tracks are fitted into it and never extend it.
        song.length = lastEnd + tail;
        if (!(song.length > 0) || song.length > kMaxSongSeconds)
            throw std::runtime_error(fmt::format("the song would last {:.0f} s; at most {:.0f} s",
                                                 song.length, kMaxSongSeconds));
        if (!score.contains("tracks") || !score["tracks"].is_array() || score["tracks"].empty())
            throw std::runtime_error("no \"tracks\" array");

        for (size_t t = 0; t < score["tracks"].size(); ++t) {
            const Json& jt = score["tracks"][t];
            try {
                if (!jt.is_object() || !jt.contains("stem") || !jt["stem"].is_string() ||
                    !jt.contains("instrument") || !jt["instrument"].is_string())
                    throw std::runtime_error("needs \"stem\" and \"instrument\" strings");
                Track track;
                track.stem = jt["stem"].get<std::string>();
                // With dots and slashes excluded, the stem stays a plain name within one folder.
                if (track.stem.empty() ||
                    track.stem.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "abcdefghijklmnopqrstuvwxyz0123456789_-") !=
                        std::string::npos)
                    throw std::runtime_error("\"stem\" is a file name: letters, digits, _ and -");
                track.instrument = ParseInstrument(jt["instrument"].get<std::string>());
                // Volume and pan are pulled into range rather than refused, unlike the rate and
                // tail above.
                track.volume = float(std::clamp(Number(jt, "volume", 0.5), 0.0, 2.0));
                track.pan = float(std::clamp(Number(jt, "pan", 0.0), -1.0, 1.0));

                // "chartLanes" takes precedence: such a track does not look at "notes", "repeat"
                // or "start".
                if (jt.contains("chartLanes")) {
                    std::vector<double> laneHz;
                    if (jt["chartLanes"].is_array())
                        for (const Json& p : jt["chartLanes"])
                            laneHz.push_back(PitchHz(p.is_string() ? p.get<std::string>() : ""));
                    if (laneHz.empty())
                        throw std::runtime_error("\"chartLanes\" lists a pitch per lane");
                    track.notes = SingChart(chart, laneHz, beat);
                } else {
                    if (!jt.contains("notes") || !jt["notes"].is_string())
                        throw std::runtime_error("needs a \"notes\" string or \"chartLanes\"");
                    std::vector<Step> steps =
                        ParseSteps(jt["notes"].get<std::string>(), track.instrument);
                    bool repeat = jt.value("repeat", false);
                    double at = Number(jt, "start", 0);
                    int index = 0;
                    do {
                        for (const Step& step : steps) {
                            // Position is kept in beats and converted afresh for each step. At 120
                            // bpm with the first chart note at 2 s, a start of -4 gives 2 - 4 *
                            // 0.5 = 0 s.
                            double t0 = origin + at * beat;
                            // Leaves only the inner loop; the position has not moved, so the
                            // repeat condition fails too and the track ends.
                            if (t0 >= song.length)
                                break;
                            // Notes of a chord share start, length and index. A step before time 0
                            // is dropped whole, not shortened, yet still advances the position.
                            for (double hz : step.hz)
                                if (t0 >= 0)
                                    track.notes.push_back({t0, step.beats * beat, hz, index});
                            // Counts steps, not notes: rests and dropped steps use up a number as
                            // well.
                            ++index;
                            at += step.beats;
                        }
                    } while (repeat && origin + at * beat < song.length);
                }
                // Several tracks may feed one stem; each name is listed once, in order of first
                // appearance. This has to precede the move below, which empties the track.
                if (std::find(song.stems.begin(), song.stems.end(), track.stem) == song.stems.end())
                    song.stems.push_back(track.stem);
                song.tracks.push_back(std::move(track));
            } catch (const std::runtime_error& e) {
                // Tracks are numbered from 1 for the reader. The outer handler then puts the
                // score's path in front, giving "<score>: track 2: <reason>".
                throw std::runtime_error(fmt::format("track {}: {}", t + 1, e.what()));
            }
        }
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(fmt::format("{}: {}", scoreFile.string(), e.what()));
    }
    return song;
}

}  // namespace stemsynth
