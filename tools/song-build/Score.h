// A song score as its author writes it: tempo, key, tracks, step patterns, sections of chords
// and melody, and the form that strings the sections together. Read from a line-based text file
// so that every mistake can be named by file and line.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace songbuild {

// "<file>:<line>: <reason>" (line 0 when the problem is the file as a whole).
class ScoreError : public std::runtime_error {
  public:
    ScoreError(const std::string& file, int line, const std::string& reason);
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string file_;
    int line_;
    std::string reason_;
};

enum class Role { Drums, Bass, Harmony, Lead };
enum class Turn { Auto, Opponent, Player, None };

struct Track {
    std::string name;
    Role role = Role::Harmony;
    int program = 0;         // General MIDI program 0-127 (drums: the kit's program in bank 128)
    int playerProgram = -1;  // lead only: another program for the player's turns; -1 the same
    int octave = 4;          // register of pitched patterns
    int volume = 100;        // channel volume 0-127
    int pan = 0;             // -64 (left) .. 63 (right)
    int reverb = 40;         // send 0-127
    int chorus = 0;          // send 0-127
    int velocity = 96;       // base velocity 1-127
    double gate = 0.92;      // sounding share of each note's length
    int line = 0;
};

// A step pattern: for drums one row of hits per drum sound, for pitched tracks one row of chord
// tones; every row has the same number of steps and the pattern repeats through its section.
struct Pattern {
    std::string name;
    std::string track;
    std::vector<std::pair<int, std::string>> rows;  // (GM drum key or 0, steps)
    int line = 0;
    size_t steps() const { return rows.empty() ? 0 : rows.front().second.size(); }
};

struct Chord {
    int root = 0;                // pitch class 0-11 (C = 0)
    std::vector<int> intervals;  // semitones above the root, the root (0) first
    int bass = -1;               // pitch class of a slash bass; -1 for the root
    bool rest = false;           // "N.C.": pitched tracks fall silent
    double beats = 0;            // how long it lasts
    // The chord tone `digit` stands for in a pattern (1 root, 3 third, 5 fifth, 7 seventh, 8 the
    // octave...), in semitones above the root.
    int Tone(int digit) const;
};

struct LeadNote {
    int pitch = -1;    // MIDI key; -1 for a rest
    double beat = 0;   // start within the section
    double beats = 0;  // length
    int line = 0;
};

struct TrackPlay {
    std::string pattern;  // empty: silent
    std::string lastBar;  // pattern of the section's last bar; empty: the same
};

struct Section {
    std::string name;
    int bars = 0;
    Turn turn = Turn::Auto;
    bool crash = false;         // a crash cymbal on the first downbeat
    std::vector<Chord> chords;  // in order, each with its length; covers all bars
    std::map<std::string, TrackPlay> plays;
    std::vector<LeadNote> lead;  // covers the whole section, rests included
    int line = 0;
};

struct Score {
    std::string file;
    std::string name;  // the song folder (the score file's stem)
    std::string title;
    std::string style;
    int tempo = 0;           // beats per minute, a whole number as charts store it
    int tonic = 0;           // pitch class
    std::vector<int> scale;  // semitones of the mode's seven degrees
    int beatsPerBar = 4;
    int stepsPerBeat = 4;
    double swing = 0;                   // delay of every second step, as a share of a step
    double tail = 2.5;                  // seconds of ring-out after the last bar
    double speed[3] = {1.8, 2.2, 2.6};  // chart scroll speed: easy, normal, hard
    double balance = 1.0;               // LU the lead stem sits above the instrumental
    std::string character = "dad";
    std::vector<Track> tracks;
    std::map<std::string, Pattern> patterns;
    std::map<std::string, Section> sections;
    std::vector<std::string> form;
    std::vector<int> formLines;

    const Track* FindTrack(std::string_view name) const;
    const Track* LeadTrack() const;
    double SecondsPerBeat() const { return 60.0 / tempo; }
};

// Reads and checks a whole score; throws ScoreError naming the line at fault.
Score ReadScore(const std::filesystem::path& file);
Score ParseScore(std::string_view text, const std::string& file, const std::string& name);

// "A4" → 69, "C#3" → 49, "Bb2" → 46; -1 when the text is no pitch.
int ParsePitch(std::string_view text);
// General MIDI program by our short name ("square-lead", "finger-bass"); -1 when unknown.
int ProgramByName(std::string_view name);
// General MIDI percussion key by our short name ("kick", "snare", "hat"); -1 when unknown.
int DrumByName(std::string_view name);
// Drum kit program (bank 128) by name ("standard", "room", "power", "electronic", "808", "jazz",
// "brush", "orchestra"); -1 when unknown.
int KitByName(std::string_view name);

}  // namespace songbuild
