// Reading score files: directives, pattern and section blocks, chord symbols, melody tokens, and
// the checks that make a score whole before anything is rendered from it.
#include "Score.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace songbuild {

ScoreError::ScoreError(const std::string& file, int line, const std::string& reason)
    : std::runtime_error(line > 0 ? fmt::format("{}:{}: {}", file, line, reason)
                                  : fmt::format("{}: {}", file, reason)),
      file_(file),
      line_(line),
      reason_(reason) {}

namespace {

// A score past this size is a mistake (a wrong file), not a song.
constexpr size_t kMaxScoreBytes = 1 << 20;
// Bounds both the count on one section's "bars" line and the total length of the form, where a
// section counts again each time the form names it.
constexpr int kMaxBars = 400;
// Slack, in beats, for comparing summed note lengths. Lengths such as 1/3 have no exact double, so
// a full bar may add up to a hair under or over 4 and must still count as full.
constexpr double kEpsilon = 1e-6;

// The position in this table is the program number that ProgramByName returns: "piano" is 0,
// "square-lead" is 80 and "gunshot" is 127. Inserting, removing or reordering an entry renumbers
// everything after it, and scores that use those names would change their sound without an error.
constexpr std::array<std::string_view, 128> kPrograms = {"piano",
                                                         "bright-piano",
                                                         "electric-grand",
                                                         "honky-tonk",
                                                         "electric-piano-1",
                                                         "electric-piano-2",
                                                         "harpsichord",
                                                         "clavinet",
                                                         "celesta",
                                                         "glockenspiel",
                                                         "music-box",
                                                         "vibraphone",
                                                         "marimba",
                                                         "xylophone",
                                                         "tubular-bells",
                                                         "dulcimer",
                                                         "drawbar-organ",
                                                         "percussive-organ",
                                                         "rock-organ",
                                                         "church-organ",
                                                         "reed-organ",
                                                         "accordion",
                                                         "harmonica",
                                                         "bandoneon",
                                                         "nylon-guitar",
                                                         "steel-guitar",
                                                         "jazz-guitar",
                                                         "clean-guitar",
                                                         "muted-guitar",
                                                         "overdrive-guitar",
                                                         "distortion-guitar",
                                                         "guitar-harmonics",
                                                         "acoustic-bass",
                                                         "finger-bass",
                                                         "pick-bass",
                                                         "fretless-bass",
                                                         "slap-bass-1",
                                                         "slap-bass-2",
                                                         "synth-bass-1",
                                                         "synth-bass-2",
                                                         "violin",
                                                         "viola",
                                                         "cello",
                                                         "contrabass",
                                                         "tremolo-strings",
                                                         "pizzicato-strings",
                                                         "harp",
                                                         "timpani",
                                                         "strings",
                                                         "slow-strings",
                                                         "synth-strings-1",
                                                         "synth-strings-2",
                                                         "choir-aahs",
                                                         "voice-oohs",
                                                         "synth-voice",
                                                         "orchestra-hit",
                                                         "trumpet",
                                                         "trombone",
                                                         "tuba",
                                                         "muted-trumpet",
                                                         "french-horn",
                                                         "brass-section",
                                                         "synth-brass-1",
                                                         "synth-brass-2",
                                                         "soprano-sax",
                                                         "alto-sax",
                                                         "tenor-sax",
                                                         "baritone-sax",
                                                         "oboe",
                                                         "english-horn",
                                                         "bassoon",
                                                         "clarinet",
                                                         "piccolo",
                                                         "flute",
                                                         "recorder",
                                                         "pan-flute",
                                                         "blown-bottle",
                                                         "shakuhachi",
                                                         "whistle",
                                                         "ocarina",
                                                         "square-lead",
                                                         "saw-lead",
                                                         "calliope-lead",
                                                         "chiff-lead",
                                                         "charang-lead",
                                                         "voice-lead",
                                                         "fifths-lead",
                                                         "bass-lead",
                                                         "new-age-pad",
                                                         "warm-pad",
                                                         "polysynth-pad",
                                                         "choir-pad",
                                                         "bowed-pad",
                                                         "metallic-pad",
                                                         "halo-pad",
                                                         "sweep-pad",
                                                         "rain-fx",
                                                         "soundtrack-fx",
                                                         "crystal-fx",
                                                         "atmosphere-fx",
                                                         "brightness-fx",
                                                         "goblins-fx",
                                                         "echoes-fx",
                                                         "sci-fi-fx",
                                                         "sitar",
                                                         "banjo",
                                                         "shamisen",
                                                         "koto",
                                                         "kalimba",
                                                         "bagpipe",
                                                         "fiddle",
                                                         "shanai",
                                                         "tinkle-bell",
                                                         "agogo",
                                                         "steel-drums",
                                                         "woodblock",
                                                         "taiko-drum",
                                                         "melodic-tom",
                                                         "synth-drum",
                                                         "reverse-cymbal",
                                                         "fret-noise",
                                                         "breath-noise",
                                                         "seashore",
                                                         "bird-tweet",
                                                         "telephone-ring",
                                                         "helicopter",
                                                         "applause",
                                                         "gunshot"};

// One shape for the name tables that are searched in order from the front. The views point at
// string literals, so nothing here owns or frees text.
struct NamedNumber {
    std::string_view name;
    int value;
};

// Drum names and their General MIDI percussion keys. The keys are not contiguous and "kick" stands
// before "kick2" although its key is higher, so the value has to be written out for each name. A
// key without a name, such as 71, can still be written as a number in a drum row.
constexpr NamedNumber kDrums[] = {
    {"kick", 36},        {"kick2", 35},         {"rim", 37},        {"snare", 38},
    {"clap", 39},        {"snare2", 40},        {"floor-lo", 41},   {"hat", 42},
    {"floor", 43},       {"pedal", 44},         {"tom-lo", 45},     {"open", 46},
    {"tom-mid", 47},     {"tom-hi-mid", 48},    {"crash", 49},      {"tom-hi", 50},
    {"ride", 51},        {"china", 52},         {"bell", 53},       {"tamb", 54},
    {"splash", 55},      {"cowbell", 56},       {"crash2", 57},     {"vibraslap", 58},
    {"ride2", 59},       {"bongo-hi", 60},      {"bongo-lo", 61},   {"conga-mute", 62},
    {"conga-hi", 63},    {"conga-lo", 64},      {"timbale-hi", 65}, {"timbale-lo", 66},
    {"agogo-hi", 67},    {"agogo-lo", 68},      {"cabasa", 69},     {"shaker", 70},
    {"guiro-short", 73}, {"guiro", 74},         {"claves", 75},     {"wood-hi", 76},
    {"wood-lo", 77},     {"triangle-mute", 80}, {"triangle", 81}};

// A kit is chosen by a program number, and the numbers have gaps, so a position in the table would
// not do. The value ends up in the same track field that program= fills.
constexpr NamedNumber kKits[] = {{"standard", 0}, {"room", 8},  {"power", 16}, {"electronic", 24},
                                 {"808", 25},     {"jazz", 32}, {"brush", 40}, {"orchestra", 48}};

// The steps are semitones above the tonic, rising from 0 and staying below 12. A mode gives
// exactly seven of them.
struct Mode {
    std::string_view name;
    std::array<int, 7> steps;
};
// For D major the tonic is pitch class 2 and the steps 0, 2, 4, 5, 7, 9, 11 give D, E, F#, G, A,
// B, C#. A mode added here is accepted by the "key" directive at once, but the list of modes in
// that directive's error text has to be extended by hand.
constexpr Mode kModes[] = {
    {"major", {0, 2, 4, 5, 7, 9, 11}},         {"minor", {0, 2, 3, 5, 7, 8, 10}},
    {"dorian", {0, 2, 3, 5, 7, 9, 10}},        {"phrygian", {0, 1, 3, 5, 7, 8, 10}},
    {"lydian", {0, 2, 4, 6, 7, 9, 11}},        {"mixolydian", {0, 2, 4, 5, 7, 9, 10}},
    {"harmonic-minor", {0, 2, 3, 5, 7, 8, 11}}};

// The suffix is what remains of a chord symbol after its root, and the intervals are semitones
// above that root. A value past 12 lies in the next octave: 14 is the ninth.
struct Quality {
    std::string_view suffix;
    std::vector<int> intervals;
};
// Built on the first call and shared from then on; the intervals are vectors, which cannot live in
// a constexpr table like the ones above. ParseChord compares whole suffixes, so the order of the
// rows does not matter and "m" cannot swallow the start of "m7". The empty suffix is the plain
// major triad. Chord::Tone searches these intervals, so a new quality with an unusual third, fifth
// or seventh needs a look there too.
const std::vector<Quality>& Qualities() {
    static const std::vector<Quality> q = {{"", {0, 4, 7}},
                                           {"m", {0, 3, 7}},
                                           {"7", {0, 4, 7, 10}},
                                           {"maj7", {0, 4, 7, 11}},
                                           {"M7", {0, 4, 7, 11}},
                                           {"m7", {0, 3, 7, 10}},
                                           {"mmaj7", {0, 3, 7, 11}},
                                           {"dim", {0, 3, 6}},
                                           {"dim7", {0, 3, 6, 9}},
                                           {"m7b5", {0, 3, 6, 10}},
                                           {"aug", {0, 4, 8}},
                                           {"+", {0, 4, 8}},
                                           {"sus2", {0, 2, 7}},
                                           {"sus4", {0, 5, 7}},
                                           {"sus", {0, 5, 7}},
                                           {"7sus4", {0, 5, 7, 10}},
                                           {"6", {0, 4, 7, 9}},
                                           {"m6", {0, 3, 7, 9}},
                                           {"9", {0, 4, 7, 10, 14}},
                                           {"add9", {0, 4, 7, 14}},
                                           {"m9", {0, 3, 7, 10, 14}},
                                           {"madd9", {0, 3, 7, 14}},
                                           {"maj9", {0, 4, 7, 11, 14}},
                                           {"5", {0, 7}}};
    return q;
}

// Splits at blanks of any kind and any number, so no empty word ever comes out. A line of blanks
// gives an empty list, which Run uses to skip it.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                out.push_back(std::move(word));
            // The word has just been moved from, which leaves it valid but with unspecified
            // content; clearing makes it surely empty before the next letters are added.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        out.push_back(std::move(word));
    return out;
}

// A '#' starts a comment at the start of a line or after a blank; inside a word it is a sharp.
std::string StripComment(const std::string& line) {
    // The character before the '#' decides. "key F# minor" passes untouched, while "tempo 120 #
    // fast" is cut to "tempo 120 ". The cut also applies to titles, so a '#' after a blank ends
    // the title there.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
            return line.substr(0, i);
    }
    return line;
}

// Reads a note letter and any run of sharps and flats from the front of the text and returns 0 to
// 11 with C as 0, or -1 if there is no letter A to G. The count of characters taken goes into
// used, and the caller decides about the rest: a key or bass note must be used up entirely, a
// chord has its quality there, a pitch its octave.
int PitchClass(std::string_view text, size_t& used) {
    static constexpr int kLetters[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    used = 0;
    if (text.empty() || text[0] < 'A' || text[0] > 'G')
        return -1;
    int pc = kLetters[text[0] - 'A'];
    used = 1;
    // Accidentals add up, so "F##" is 5 + 2 = 7, the same class as G. Every 'b' directly after the
    // letter is taken as a flat, which means a chord quality cannot begin with 'b'.
    while (used < text.size() && (text[used] == '#' || text[used] == 'b')) {
        pc += text[used] == '#' ? 1 : -1;
        ++used;
    }
    // The remainder of a negative number is negative in C++, so 12 is added before the second
    // remainder. "Cb" gives 0 - 1 = -1, then 11, which is B.
    return ((pc % 12) + 12) % 12;
}

// Takes a whole number with an optional sign and nothing around it. On failure the output keeps
// its old value, which TrackLine and Block rely on when they try a number after a name was not
// found.
bool ParseInt(std::string_view text, int& out) {
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    // A lone sign has no digits and is refused here; without this test the loop would not run and
    // "-" would pass as 0.
    if (i == text.size())
        return false;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
        // Checking after each digit stops long before a long could overflow, however many digits
        // the word has. The callers have much narrower ranges of their own.
        if (value > 1000000)
            return false;
    }
    out = static_cast<int>(negative ? -value : value);
    return true;
}

// Unlike ParseInt, this may write the output even when it returns false, so a caller must test the
// result before using the number.
bool ParseNumber(std::string_view text, double& out) {
    if (text.empty() || text.size() > 32)
        return false;
    // A string_view need not end in a null character, and strtod reads until something stops it,
    // so it gets a terminated copy.
    std::string copy(text);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    // The end pointer must reach the end of the copy, which refuses trailing text as in "1.5x".
    // The finite test is needed because strtod also accepts "inf" and "nan", and a nan would slip
    // through range checks written with < and >.
    return end == copy.c_str() + copy.size() && std::isfinite(out);
}

// Beats as "1", "0.5", "3/2".
bool ParseBeats(std::string_view text, double& out) {
    size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return ParseNumber(text, out) && out > 0 && out <= 64;
    // "3/2" becomes 3 and 2 and gives 1.5 beats. The divisor must be above zero before the
    // division; a negative numerator gives a negative length and falls to the range test below. A
    // second slash stays in the divisor's text and makes it no number.
    double a = 0, b = 0;
    if (!ParseNumber(text.substr(0, slash), a) || !ParseNumber(text.substr(slash + 1), b) ||
        !(b > 0))
        return false;
    out = a / b;
    return out > 0 && out <= 64;
}

// Names for tracks, patterns, sections and the character folder. Requiring a letter first keeps
// "-" free as the mark for no pattern. Allowing no '/' keeps the "track/pattern" keys unambiguous,
// and no dot or slash can get into the folder name.
bool IsName(std::string_view text) {
    if (text.empty() || !std::islower(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::islower(static_cast<unsigned char>(c)) ||
               std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// Turns one symbol into a root, an optional bass and the intervals of its quality, or a rest. The
// length in beats is not known here, since it depends on how many chords share the bar;
// FinishSection sets it afterwards.
Chord ParseChord(std::string_view text, const std::string& file, int line) {
    Chord chord;
    if (text == "N.C." || text == "NC" || text == "-") {
        chord.rest = true;
        return chord;
    }
    std::string_view body = text;
    // The part after the slash must be a note and nothing more. "Am7/G" gives bass 7 and leaves
    // "Am7" to be read as root 9 with the suffix "m7".
    if (size_t slash = text.find('/'); slash != std::string_view::npos) {
        size_t used = 0;
        std::string_view bassText = text.substr(slash + 1);
        chord.bass = PitchClass(bassText, used);
        if (chord.bass < 0 || used != bassText.size())
            throw ScoreError(file, line,
                             fmt::format("chord \"{}\": \"{}\" is no bass note", text, bassText));
        body = text.substr(0, slash);
    }
    size_t used = 0;
    chord.root = PitchClass(body, used);
    if (chord.root < 0)
        throw ScoreError(file, line,
                         fmt::format("\"{}\" is no chord (a root A-G, then a quality like m, 7, "
                                     "maj7, m7, sus4, dim)",
                                     text));
    std::string_view suffix = body.substr(used);
    for (const Quality& q : Qualities()) {
        if (q.suffix == suffix) {
            chord.intervals = q.intervals;
            return chord;
        }
    }
    throw ScoreError(file, line, fmt::format("chord \"{}\": unknown quality \"{}\"", text, suffix));
}

// The step alphabet depends on the role: drum rows hold hits of different strength, pitched rows
// hold chord tone numbers that stay valid whatever the chord is. A new step character must be
// allowed here and also named in the error text of AddRow.
bool ValidStep(char c, Role role) {
    if (role == Role::Drums)
        return c == 'x' || c == 'X' || c == 'o' || c == '.';
    return c == '.' || c == '-' || c == 'c' || (c >= '1' && c <= '9');
}

// Bar marks inside a row are there for the eye and count for nothing: "x...|x..." is seven steps.
std::string StepsOf(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '|')
            out += c;
    return out;
}

// Works in two stages. Run hands each line to Directive or Block, which check its form and store
// what can be stored at once; chords and lead notes stay as words in sectionData_. Finish then
// turns these into timed chords and notes, because they depend on the meter and on the section's
// bar count, which may stand further down. The first error throws and ends the reading, so
// half-filled entries in score_ never reach a caller.
class Parser {
  public:
    Parser(const std::string& file, std::string name) {
        score_.file = file;
        score_.name = std::move(name);
    }

    // Meant to be called once for each Parser, since the finished score is moved out and nothing
    // is reset.
    Score Run(std::string_view text) {
        std::istringstream in{std::string(text)};
        std::string raw;
        int number = 0;
        while (std::getline(in, raw)) {
            ++number;
            line_ = number;
            // getline removes only the '\n', so a file with Windows line ends still has a '\r'
            // here.
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            std::string line = StripComment(raw);
            std::vector<std::string> words = Words(line);
            // Blank and comment lines are skipped before the indentation is looked at, so a
            // comment at the left margin does not close the open pattern or section. The test also
            // makes line[0] below valid.
            if (words.empty())
                continue;
            bool indented = std::isspace(static_cast<unsigned char>(line[0]));
            if (indented) {
                Block(words);
            } else {
                // Every line at the left margin closes the open block. The pattern and section
                // headers open theirs again inside Directive, so this must come before the call.
                block_ = BlockKind::None;
                Directive(words, line);
            }
        }
        // Checks on the whole score belong to no single line. With 0 here, a failure raised
        // without its own line number is reported for the file alone.
        line_ = 0;
        Finish();
        return std::move(score_);
    }

  private:
    enum class BlockKind { None, Pattern, Section };

    [[noreturn]] void Fail(const std::string& reason) const {
        throw ScoreError(score_.file, line_, reason);
    }
    [[noreturn]] void FailAt(int line, const std::string& reason) const {
        throw ScoreError(score_.file, line, reason);
    }

    // Returns what follows the given number of words with the blanks at both ends removed but
    // those inside kept, which joining the split words again would lose: "title  My  Song" gives
    // "My  Song". A directive with nothing after it gives an empty string.
    static std::string Rest(const std::string& line, size_t skipWords) {
        size_t i = 0;
        for (size_t w = 0; w < skipWords; ++w) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
                ++i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                ++i;
        }
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        std::string out = line.substr(i);
        while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
            out.pop_back();
        return out;
    }

    // The count includes the directive word itself, so "tempo 120" needs 2. After it returns, the
    // caller may index the words below count.
    void Need(const std::vector<std::string>& w, size_t count, const char* form) const {
        if (w.size() != count)
            Fail(fmt::format("\"{}\" takes the form: {}", w[0], form));
    }

    // Both limits are allowed values. The value is looked at only if ParseNumber accepted the
    // text, as the order of the conditions ensures.
    double Number(const std::string& text, double low, double high, const char* what) const {
        double v = 0;
        if (!ParseNumber(text, v) || v < low || v > high)
            Fail(fmt::format("{} must be a number from {} to {}, not \"{}\"", what, low, high,
                             text));
        return v;
    }
    int Integer(const std::string& text, int low, int high, const char* what) const {
        int v = 0;
        if (!ParseInt(text, v) || v < low || v > high)
            Fail(fmt::format("{} must be a whole number from {} to {}, not \"{}\"", what, low, high,
                             text));
        return v;
    }

    // Handles one line from the left margin. Plain settings are stored directly, and a repeated
    // one replaces the earlier value; "form" is different and adds to what is there. Track,
    // pattern and section lines go to methods of their own. The numeric limits here are the only
    // bounds this parser puts on those settings.
    void Directive(const std::vector<std::string>& w, const std::string& line) {
        const std::string& d = w[0];
        if (d == "title") {
            score_.title = Rest(line, 1);
        } else if (d == "style") {
            score_.style = Rest(line, 1);
        } else if (d == "tempo") {
            Need(w, 2, "tempo BPM");
            score_.tempo = Integer(w[1], 40, 300, "the tempo");
        } else if (d == "key") {
            Need(w, 3, "key TONIC MODE (like: key D major)");
            size_t used = 0;
            score_.tonic = PitchClass(w[1], used);
            // Comparing the characters used with the length refuses words that merely begin with a
            // note, such as "Dm"; the mode has to be a word of its own.
            if (score_.tonic < 0 || used != w[1].size())
                Fail(fmt::format("\"{}\" is no key note (A-G with # or b)", w[1]));
            auto mode = std::find_if(std::begin(kModes), std::end(kModes),
                                     [&](const Mode& m) { return m.name == w[2]; });
            if (mode == std::end(kModes))
                Fail(
                    fmt::format("unknown mode \"{}\" (major, minor, dorian, phrygian, lydian, "
                                "mixolydian, harmonic-minor)",
                                w[2]));
            score_.scale.assign(mode->steps.begin(), mode->steps.end());
        } else if (d == "meter") {
            Need(w, 2, "meter N/4");
            const std::string& m = w[1];
            // Three characters are the shortest possible meter, and the size test keeps the substr
            // start from wrapping around. "3/4" leaves "3" for the whole number; "6/8" fails on
            // its ending.
            if (m.size() < 3 || m.substr(m.size() - 2) != "/4")
                Fail(fmt::format("the meter must be N/4 (2/4 to 7/4), not \"{}\"", m));
            // FinishSection reads this value only after the whole file is in, so a "meter" line
            // also governs the sections written above it.
            score_.beatsPerBar = Integer(m.substr(0, m.size() - 2), 2, 7, "beats per bar");
        } else if (d == "grid") {
            Need(w, 2, "grid STEPS-PER-BEAT");
            score_.stepsPerBeat = Integer(w[1], 1, 8, "steps per beat");
        } else if (d == "swing") {
            Need(w, 2, "swing SHARE-OF-A-STEP");
            score_.swing = Number(w[1], 0, 0.6, "swing");
        } else if (d == "tail") {
            Need(w, 2, "tail SECONDS");
            score_.tail = Number(w[1], 0.5, 10, "the tail");
        } else if (d == "speed") {
            Need(w, 4, "speed EASY NORMAL HARD");
            for (int i = 0; i < 3; ++i)
                score_.speed[i] = Number(w[static_cast<size_t>(i) + 1], 0.5, 5, "a scroll speed");
        } else if (d == "balance") {
            Need(w, 2, "balance LU");
            score_.balance = Number(w[1], -6, 6, "the lead balance");
        } else if (d == "character") {
            Need(w, 2, "character FOLDER");
            if (!IsName(w[1]))
                Fail(fmt::format("\"{}\" is no character folder name", w[1]));
            score_.character = w[1];
        } else if (d == "track") {
            TrackLine(w);
        } else if (d == "pattern") {
            PatternHeader(w);
        } else if (d == "section") {
            SectionHeader(w);
        } else if (d == "form") {
            if (w.size() < 2)
                Fail("\"form\" lists the sections in the order they play");
            for (size_t i = 1; i < w.size(); ++i) {
                // The two lists grow together, so form[i] was written on line formLines[i].
                // Whether the sections exist is checked in Finish, so the form may come before
                // them, and several "form" lines add up to one order.
                score_.form.push_back(w[i]);
                score_.formLines.push_back(line_);
            }
        } else {
            Fail(
                fmt::format("unknown directive \"{}\" (title, style, tempo, key, meter, grid, "
                            "swing, tail, speed, balance, character, track, pattern, section, "
                            "form); lines inside a pattern or section are indented",
                            d));
        }
    }

    // Reads the name and role, sets the defaults that go with the role, then applies the options
    // from left to right, so a repeated option keeps its last value. The track is added only after
    // all options have passed.
    void TrackLine(const std::vector<std::string>& w) {
        if (w.size() < 3)
            Fail("\"track\" takes the form: track NAME ROLE [program=...] [octave=...] ...");
        Track t;
        t.name = w[1];
        t.line = line_;
        if (!IsName(t.name))
            Fail(fmt::format("\"{}\" is no track name (lower-case letters, digits, -)", t.name));
        if (score_.FindTrack(t.name))
            Fail(fmt::format("track \"{}\" is defined twice", t.name));
        static const std::pair<std::string_view, Role> roles[] = {{"drums", Role::Drums},
                                                                  {"bass", Role::Bass},
                                                                  {"harmony", Role::Harmony},
                                                                  {"lead", Role::Lead}};
        auto role = std::find_if(std::begin(roles), std::end(roles),
                                 [&](const auto& r) { return r.first == w[2]; });
        if (role == std::end(roles))
            Fail(fmt::format("unknown role \"{}\" (drums, bass, harmony, lead)", w[2]));
        t.role = role->second;
        // Defaults for the role must be set before the option loop: "track low bass octave=3" ends
        // at 3, while without the option it stays at 2.
        if (t.role == Role::Bass)
            t.octave = 2;
        if (t.role == Role::Lead) {
            t.octave = 5;
            t.reverb = 60;
        }
        for (size_t i = 3; i < w.size(); ++i) {
            // The split is at the first '=', so a later one belongs to the value.
            size_t eq = w[i].find('=');
            if (eq == std::string::npos)
                Fail(fmt::format("track option \"{}\" must be NAME=VALUE", w[i]));
            std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
            if (key == "program" || key == "player") {
                // The name is tried first, then a number. "program=square-lead" and "program=80"
                // give the same result. A word that is neither leaves p at -1 and fails the range
                // test.
                int p = ProgramByName(value);
                if (p < 0 && !ParseInt(value, p))
                    p = -1;
                if (p < 0 || p > 127)
                    Fail(
                        fmt::format("\"{}\" is no General MIDI program (a name such as "
                                    "square-lead or a number 0-127)",
                                    value));
                if (key == "program")
                    t.program = p;
                else if (t.role != Role::Lead)
                    Fail("only the lead has a player= program for the player's turns");
                else
                    t.playerProgram = p;
            } else if (key == "kit") {
                // This needs the role, which is why the role has a fixed place before the options.
                if (t.role != Role::Drums)
                    Fail("only a drums track has a kit");
                t.program = KitByName(value);
                if (t.program < 0)
                    Fail(
                        fmt::format("unknown kit \"{}\" (standard, room, power, electronic, 808, "
                                    "jazz, brush, orchestra)",
                                    value));
            } else if (key == "octave") {
                t.octave = Integer(value, 0, 7, "the octave");
            } else if (key == "volume") {
                t.volume = Integer(value, 0, 127, "the volume");
            } else if (key == "pan") {
                t.pan = Integer(value, -64, 63, "the pan");
            } else if (key == "reverb") {
                t.reverb = Integer(value, 0, 127, "the reverb send");
            } else if (key == "chorus") {
                t.chorus = Integer(value, 0, 127, "the chorus send");
            } else if (key == "velocity") {
                t.velocity = Integer(value, 1, 127, "the velocity");
            } else if (key == "gate") {
                t.gate = Number(value, 0.1, 1.0, "the gate");
            } else {
                Fail(
                    fmt::format("unknown track option \"{}\" (program, player, kit, octave, "
                                "volume, pan, reverb, chorus, velocity, gate)",
                                key));
            }
        }
        score_.tracks.push_back(std::move(t));
    }

    // Opens a pattern and, for a pitched track, may take its steps on the same line. The track
    // must already be defined, since its role decides which steps are allowed.
    void PatternHeader(const std::vector<std::string>& w) {
        if (w.size() < 3 || w.size() > 4)
            Fail("\"pattern\" takes the form: pattern NAME TRACK [STEPS]");
        if (!IsName(w[1]))
            Fail(fmt::format("\"{}\" is no pattern name (lower-case letters, digits, -)", w[1]));
        const Track* track = score_.FindTrack(w[2]);
        if (!track)
            Fail(fmt::format("pattern \"{}\": no track \"{}\" (tracks come first)", w[1], w[2]));
        // Patterns are stored under "track/pattern", so two tracks may each have a pattern called
        // "main". Block builds the same key when a section names one; both places must change
        // together.
        std::string key = w[2] + "/" + w[1];
        if (score_.patterns.count(key))
            Fail(fmt::format("track \"{}\" has two patterns named \"{}\"", w[2], w[1]));
        Pattern p;
        p.name = w[1];
        p.track = w[2];
        p.line = line_;
        // Stored with no rows yet, before the steps are read, because AddRow finds the pattern
        // through current_. A header that gets no rows at all is caught in Finish.
        score_.patterns[key] = p;
        current_ = key;
        block_ = BlockKind::Pattern;
        if (w.size() == 4) {
            if (track->role == Role::Drums)
                Fail("drum patterns list one drum a line: indented \"kick x...x...\" rows");
            AddRow(0, w[3]);
        }
    }

    // Adds one row to the pattern named by current_, which must be a pattern key at this point.
    // The track lookup cannot come back empty, as PatternHeader refused patterns for unknown
    // tracks. Pitched tracks pass 0 as the drum.
    void AddRow(int drum, const std::string& text) {
        Pattern& p = score_.patterns[current_];
        const Track* track = score_.FindTrack(p.track);
        std::string steps = StepsOf(text);
        if (steps.empty())
            Fail("a pattern row needs steps");
        for (char c : steps) {
            if (!ValidStep(c, track->role))
                Fail(fmt::format("pattern \"{}\": step '{}' is not allowed ({})", p.name, c,
                                 track->role == Role::Drums
                                     ? "drums: X accent, x hit, o ghost, . rest"
                                     : "1-9 chord tones, c the chord, - hold, . rest"));
        }
        // The first row fixes the length, and every later drum row must match it, so one step
        // index means the same moment in all rows.
        if (!p.rows.empty() && steps.size() != p.steps())
            Fail(fmt::format("pattern \"{}\": this row has {} steps, the first has {}", p.name,
                             steps.size(), p.steps()));
        // A pitched pattern that has steps in its header and then an indented line ends up here
        // too, as the header's steps were already its one row.
        if (track->role != Role::Drums && !p.rows.empty())
            Fail(fmt::format("pattern \"{}\" of a pitched track has one row of steps", p.name));
        // A '-' prolongs the note before it, and the first step has none. The row is known not to
        // be empty, so steps[0] exists.
        if (track->role != Role::Drums && steps[0] == '-')
            Fail(fmt::format("pattern \"{}\" cannot start by holding a note", p.name));
        p.rows.emplace_back(drum, steps);
    }

    // Checks the name and options, then opens the section with an empty store for its lines. The
    // section is usable only after FinishSection has filled in its chords, notes and, if need be,
    // its bar count.
    void SectionHeader(const std::vector<std::string>& w) {
        if (w.size() < 2)
            Fail("\"section\" takes the form: section NAME [turn=player|opponent|none] [crash]");
        if (!IsName(w[1]))
            Fail(fmt::format("\"{}\" is no section name (lower-case letters, digits, -)", w[1]));
        if (score_.sections.count(w[1]))
            Fail(fmt::format("section \"{}\" is defined twice", w[1]));
        Section s;
        s.name = w[1];
        s.line = line_;
        for (size_t i = 2; i < w.size(); ++i) {
            if (w[i] == "crash") {
                s.crash = true;
            } else if (w[i] == "turn=player") {
                s.turn = Turn::Player;
            } else if (w[i] == "turn=opponent") {
                s.turn = Turn::Opponent;
            } else if (w[i] == "turn=none") {
                s.turn = Turn::None;
            } else {
                Fail(
                    fmt::format("unknown section option \"{}\" (turn=player, turn=opponent, "
                                "turn=none, crash)",
                                w[i]));
            }
        }
        score_.sections[s.name] = s;
        current_ = s.name;
        block_ = BlockKind::Section;
        chordBars_.clear();
        leadTokens_.clear();
        sectionData_[s.name] = {};
    }

    // An indented line means whatever the last header opened. In a pattern it is a row of steps;
    // in a section its first word says which kind of line it is.
    void Block(const std::vector<std::string>& w) {
        if (block_ == BlockKind::None)
            Fail("an indented line belongs to a pattern or section; none is open here");
        if (block_ == BlockKind::Pattern) {
            Pattern& p = score_.patterns[current_];
            const Track* track = score_.FindTrack(p.track);
            if (track->role == Role::Drums) {
                if (w.size() < 2)
                    Fail("a drum row takes the form: DRUM STEPS (like: kick x...x...)");
                // As with programs, a name is tried before a number. "kick" gives 36, and so does
                // "36". The range test then also refuses the -1 of a word that is neither, and
                // negative numbers.
                int key = DrumByName(w[0]);
                if (key < 0 && !ParseInt(w[0], key))
                    key = -1;
                if (key < 27 || key > 87)
                    Fail(
                        fmt::format("unknown drum \"{}\" (kick, snare, rim, clap, hat, pedal, "
                                    "open, crash, ride, bell, tamb, cowbell, toms, congas, "
                                    "bongos, shaker, claves... or a GM key 27-87)",
                                    w[0]));
                std::string steps;
                // The steps may be written in groups with blanks between them; "kick x... x..." is
                // joined to the eight steps "x...x...". Only the first word of a drum row is the
                // drum.
                for (size_t i = 1; i < w.size(); ++i)
                    steps += w[i];
                AddRow(key, steps);
            } else {
                std::string steps;
                for (const auto& word : w)
                    steps += word;
                AddRow(0, steps);
            }
            return;
        }
        SectionData& data = sectionData_[current_];
        Section& s = score_.sections[current_];
        const std::string& what = w[0];
        if (what == "bars") {
            Need(w, 2, "bars N");
            s.bars = Integer(w[1], 1, kMaxBars, "the bar count");
        } else if (what == "chords") {
            std::vector<std::string> bar;
            // Runs one past the last word so that the end of the line closes a bar just as '|'
            // does. Empty bars are dropped, so "| C | G Am |" and "C | G Am" both give two bars,
            // {C} and {G, Am}. A bar cannot run on into the next line, while a second "chords"
            // line adds more bars.
            for (size_t i = 1; i <= w.size(); ++i) {
                if (i == w.size() || w[i] == "|") {
                    if (!bar.empty())
                        data.chordBars.push_back({bar, line_});
                    bar.clear();
                } else {
                    bar.push_back(w[i]);
                }
            }
        } else if (what == "lead") {
            // The words are kept with their line numbers and read in FinishSection. Several "lead"
            // lines form one melody.
            for (size_t i = 1; i < w.size(); ++i)
                data.lead.push_back({w[i], line_});
        } else if (const Track* track = score_.FindTrack(what)) {
            if (track->role == Role::Lead)
                Fail("the lead's notes are written on \"lead\" lines");
            if (w.size() < 2 || w.size() > 3)
                Fail(fmt::format("\"{}\" takes the form: {} PATTERN [LAST-BAR-PATTERN], or {} -",
                                 what, what, what));
            if (s.plays.count(what))
                Fail(fmt::format("section \"{}\" gives track \"{}\" twice", s.name, what));
            TrackPlay play;
            for (size_t i = 1; i < w.size(); ++i) {
                // A "-" leaves that name empty instead of looking it up. "pad main fill" sets the
                // pattern and the last bar's pattern, and "pad - fill" only the latter. Any other
                // name must belong to a pattern of this very track that was defined further up.
                if (w[i] == "-")
                    continue;
                if (!score_.patterns.count(what + "/" + w[i]))
                    Fail(fmt::format("track \"{}\" has no pattern \"{}\"", what, w[i]));
                (i == 1 ? play.pattern : play.lastBar) = w[i];
            }
            s.plays[what] = play;
            data.playLines[what] = line_;
        } else {
            Fail(fmt::format("\"{}\" is neither bars, chords, lead nor a track's name", what));
        }
    }

    // One word of a lead line with the line it came from, so that an error found after reading
    // still points to the right place.
    struct Token {
        std::string text;
        int line;
    };
    // What a section's lines said, in the order they were written. chordBars holds the symbols of
    // each bar and the line number, still unparsed.
    struct SectionData {
        std::vector<std::pair<std::vector<std::string>, int>> chordBars;
        std::vector<Token> lead;
        std::map<std::string, int> playLines;
    };

    // Settles the bar count first, then spreads the chords over those bars, then lays the lead
    // notes end to end and checks that they fill the section exactly. The bar count must come
    // first because both later steps measure against it.
    void FinishSection(Section& s, const SectionData& data) {
        const double barBeats = score_.beatsPerBar;
        // Without a "bars" line the section is as long as its written chord bars. Zero can stand
        // for "not given" because "bars" accepts nothing below 1.
        if (s.bars == 0)
            s.bars = static_cast<int>(data.chordBars.size());
        if (s.bars == 0)
            FailAt(s.line,
                   fmt::format("section \"{}\" needs \"bars N\" or a \"chords\" line", s.name));
        // The index s.bars is the first chord bar too many, so the error names the line where the
        // surplus begins. This must come before the remainder test, which would otherwise report a
        // less fitting message.
        if (data.chordBars.size() > static_cast<size_t>(s.bars))
            FailAt(data.chordBars[static_cast<size_t>(s.bars)].second,
                   fmt::format("section \"{}\" has {} bars but more chord bars", s.name, s.bars));
        // Fewer chord bars than bars is fine if they repeat a whole number of times: 4 chord bars
        // in 8 bars play twice, 3 in 8 are refused. The empty test also guards against a remainder
        // by zero.
        if (!data.chordBars.empty() && s.bars % static_cast<int>(data.chordBars.size()) != 0)
            FailAt(data.chordBars.back().second,
                   fmt::format("section \"{}\": {} chord bars do not repeat evenly into {} bars",
                               s.name, data.chordBars.size(), s.bars));
        // Writes the repeated chords out in full, so the stored list covers every bar. With 2
        // chord bars in 4 bars, b runs 0 to 3 and takes chord bars 0, 1, 0, 1.
        for (int b = 0; !data.chordBars.empty() && b < s.bars; ++b) {
            const auto& [bar, line] =
                data.chordBars[static_cast<size_t>(b) % data.chordBars.size()];
            for (const std::string& symbol : bar) {
                Chord c = ParseChord(symbol, score_.file, line);
                // The chords in a bar share it equally: two in a bar of 4 beats last 2 each, three
                // last 4/3. To make one longer, its symbol is written again.
                c.beats = barBeats / static_cast<double>(bar.size());
                s.chords.push_back(c);
            }
        }
        // A section with a bar count but no chords gets a single rest over its whole length, so
        // the chord list is never empty and its beats still add up to the section.
        if (s.chords.empty()) {
            Chord silent;
            silent.rest = true;
            silent.beats = barBeats * s.bars;
            s.chords.push_back(silent);
        }
        // Melody: the previous length carries on when a token gives none.
        double beat = 0, length = 1;
        for (const Token& t : data.lead) {
            if (t.text == "|") {
                // A bar line is only a check and takes no time. The remainder may lie just above 0
                // or just below a full bar through rounding, so both sides get the slack: beat 8
                // in a 4-beat bar passes, beat 7.5 leaves 3.5 and fails.
                double inBar = std::fmod(beat, barBeats);
                if (inBar > kEpsilon && barBeats - inBar > kEpsilon)
                    FailAt(t.line, fmt::format("bar line at beat {} of a {}-beat bar: the notes "
                                               "before it do not fill the bar",
                                               inBar, barBeats));
                continue;
            }
            std::string pitchText = t.text;
            if (size_t colon = t.text.find(':'); colon != std::string::npos) {
                pitchText = t.text.substr(0, colon);
                // The parsed length goes straight into the variable that carries over, so in
                // "E5:0.5 F5 G5:1" the F5 also lasts half a beat. A section starts at 1 beat;
                // nothing carries over from the section before.
                if (!ParseBeats(std::string_view(t.text).substr(colon + 1), length))
                    FailAt(t.line, fmt::format("\"{}\": the length after ':' must be beats like "
                                               "1, 0.5 or 3/2",
                                               t.text));
            }
            LeadNote n;
            n.beat = beat;
            n.beats = length;
            n.line = t.line;
            // A rest skips the pitch but is stored as a note entry like the others, moves the beat
            // forward and passes its length on.
            if (pitchText != "r") {
                n.pitch = ParsePitch(pitchText);
                if (n.pitch < 0)
                    FailAt(t.line, fmt::format("\"{}\" is no note (like E5, F#4, Bb3, or r for a "
                                               "rest)",
                                               pitchText));
                // C2 is (2 + 1) * 12 = 36 and C7 is 96, both allowed. The test above has already
                // taken out text that is no pitch.
                if (n.pitch < 36 || n.pitch > 96)
                    FailAt(t.line,
                           fmt::format("\"{}\" is outside the lead's range C2 to C7", pitchText));
            }
            s.lead.push_back(n);
            beat += length;
        }
        const double sectionBeats = barBeats * s.bars;
        // A section without lead lines is allowed and skips this. Otherwise the notes and rests
        // must last exactly as long as the section, so silence at the end has to be written as
        // rests.
        if (!data.lead.empty() && std::abs(beat - sectionBeats) > kEpsilon)
            FailAt(data.lead.back().line,
                   fmt::format("section \"{}\": the lead lasts {} beats, its {} bars last {}",
                               s.name, beat, s.bars, sectionBeats));
        (void)data.playLines;
    }

    // Runs once after the last line. The order matters: FinishSection may derive a section's bar
    // count from its chords, and the form's length below is the sum of those counts, so the
    // sections must be done first.
    void Finish() {
        // Zero here means that no "tempo" line was read, since that directive refuses anything
        // below 40. An empty scale says the same about "key".
        if (score_.tempo == 0)
            FailAt(0, "no \"tempo\" line");
        if (score_.scale.empty())
            FailAt(0, "no \"key\" line");
        int leads = 0;
        for (const Track& t : score_.tracks)
            leads += t.role == Role::Lead;
        if (leads != 1)
            FailAt(0, fmt::format("a score has exactly one lead track, this one has {}", leads));
        // Every defined section is completed and checked, also one that the form does not name.
        for (auto& [name, s] : score_.sections)
            FinishSection(s, sectionData_[name]);
        if (score_.form.empty())
            FailAt(0, "no \"form\" line");
        int bars = 0;
        for (size_t i = 0; i < score_.form.size(); ++i) {
            auto it = score_.sections.find(score_.form[i]);
            if (it == score_.sections.end())
                FailAt(score_.formLines[i],
                       fmt::format("the form names section \"{}\", which is not defined",
                                   score_.form[i]));
            // A section counts as often as it is named: a verse of 8 bars played twice and a
            // chorus of 16 make 32.
            bars += it->second.bars;
        }
        if (bars > kMaxBars)
            FailAt(score_.formLines.back(),
                   fmt::format("the form lasts {} bars; at most {}", bars, kMaxBars));
        for (const auto& [key, p] : score_.patterns)
            if (p.rows.empty())
                FailAt(p.line, fmt::format("pattern \"{}\" has no steps", p.name));
    }

    Score score_;
    // Number of the line being read, set by Run before any handler is called; Fail reports it, and
    // tracks, patterns and sections copy it for later errors.
    int line_ = 0;
    BlockKind block_ = BlockKind::None;
    // Belongs together with block_: for an open pattern it is the "track/pattern" key, for a
    // section the plain name. It keeps its old value after a block closes, so block_ has to be
    // checked first.
    std::string current_;
    std::vector<std::string> chordBars_;
    std::vector<std::string> leadTokens_;
    // Filled by Block while reading and used up in FinishSection. SectionHeader makes an entry for
    // each section, so even one without any lines has its own.
    std::map<std::string, SectionData> sectionData_;
};

}  // namespace

// Maps a step digit to semitones above the root, fitted to the chord where the digit is the third,
// fifth or seventh. The other digits are the same for every chord: 2, 4 and 6 give 2, 5 and 9,
// while 8 and 9 give the octave and the ninth above it. One pattern can therefore run over any
// chord.
int Chord::Tone(int digit) const {
    auto has = [&](int semis) {
        return std::find(intervals.begin(), intervals.end(), semis) != intervals.end();
    };
    // Returns the first of the options that the chord contains, or the fallback if it has none of
    // them; the order of the options is their order of preference.
    auto first = [&](std::initializer_list<int> options, int fallback) {
        for (int o : options)
            if (has(o))
                return o;
        return fallback;
    };
    switch (digit) {
        case 1:
            return 0;
        case 2:
            return 2;
        case 3:
            // A minor chord gives 3. A suspended chord has no third, so the note that replaces it
            // is used: sus4 gives 5 and sus2 gives 2. The "5" chord has none of these and falls
            // back to the major third.
            return first({4, 3, 5, 2}, 4);
        case 4:
            return 5;
        case 5:
            // Picks up altered fifths: 6 for the diminished chords and "m7b5", 8 for "aug".
            return first({7, 6, 8}, 7);
        case 6:
            return 9;
        case 7:
            // The minor seventh, then the major one, then 9, which "dim7" and "6" have in that
            // place. A plain triad has no seventh and gives the octave, 12.
            return first({10, 11, 9}, 12);
        case 8:
            return 12;
        case 9:
            return 14;
        default:
            return 0;
    }
}

// Names are compared exactly, and null means there is no such track. The pointer refers to the
// element inside tracks, not to a copy, so it must not be kept beyond the score's life.
const Track* Score::FindTrack(std::string_view n) const {
    for (const Track& t : tracks)
        if (t.name == n)
            return &t;
    return nullptr;
}

// Returns the first lead in the list. For a score from ParseScore that is the only one, as Finish
// refuses any other number; a score put together in another way may give null.
const Track* Score::LeadTrack() const {
    for (const Track& t : tracks)
        if (t.role == Role::Lead)
            return &t;
    return nullptr;
}

// Turns a note such as "F#4" into its MIDI key, with C4 as 60, or returns -1 if the text is no
// note. The octave is required, so "F#" alone is refused.
int ParsePitch(std::string_view text) {
    size_t used = 0;
    int pc = PitchClass(text, used);
    if (pc < 0 || used >= text.size())
        return -1;
    int octave = 0;
    if (!ParseInt(text.substr(used), octave) || octave < -1 || octave > 9)
        return -1;
    // The letter decides the octave: B#3 is C4's key, Cb4 is B3's.
    static constexpr int kLetters[] = {9, 11, 0, 2, 4, 5, 7};
    // The key is worked out from the letter and its accidentals again instead of from pc, because
    // pc has been wrapped into 0 to 11. "B#3" is (3 + 1) * 12 + 11 + 1 = 60; with its wrapped
    // class 0 it would come out an octave too low, at 48.
    int natural = kLetters[text[0] - 'A'];
    int shift = 0;
    for (size_t i = 1; i < used; ++i)
        shift += text[i] == '#' ? 1 : -1;
    return (octave + 1) * 12 + natural + shift;
}

// Returns the position in kPrograms, or -1 for an unknown name. Zero is a real program, so callers
// must test for below zero.
int ProgramByName(std::string_view name) {
    for (size_t i = 0; i < kPrograms.size(); ++i)
        if (kPrograms[i] == name)
            return static_cast<int>(i);
    return -1;
}

// Returns the key from kDrums, or -1 when the name is unknown, upon which Block tries the word as
// a number.
int DrumByName(std::string_view name) {
    for (const auto& d : kDrums)
        if (d.name == name)
            return d.value;
    return -1;
}

// Returns the kit's program number or -1. The standard kit is 0, so 0 must not be taken for a
// failure. Unlike programs and drums, a kit cannot be given by a number of its own in TrackLine.
int KitByName(std::string_view name) {
    for (const auto& k : kKits)
        if (k.name == name)
            return k.value;
    return -1;
}

// The file string serves only to label errors and is stored in the score; nothing is opened here,
// so a score can be read from text in memory. Each call gets a fresh Parser, and any fault in the
// text comes out as a ScoreError.
Score ParseScore(std::string_view text, const std::string& file, const std::string& name) {
    return Parser(file, name).Run(text);
}

// The score is named after the file without its extension. Line ends are left as they are by the
// binary mode, and Run takes care of the '\r'.
Score ReadScore(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ScoreError(file.string(), 0, "cannot be read");
    std::string text;
    // Room for one byte more than allowed is enough to tell a full-size file from one that is too
    // large, without reading a huge file to its end.
    text.resize(kMaxScoreBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A shorter file stops the read early, which is the normal case here; gcount says how much
    // arrived, and the text is cut to that so no padding zeros reach the parser.
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxScoreBytes)
        throw ScoreError(
            file.string(), 0,
            fmt::format("is larger than {} KiB; a score is a short text", kMaxScoreBytes / 1024));
    return ParseScore(text, file.string(), file.stem().string());
}

}  // namespace songbuild
