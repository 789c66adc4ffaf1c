// A song score as the synthesiser reads it: tracks of timed notes for named instruments, each
// writing into one stem, with the tempo and timing taken from the chart the song is played with.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace stemsynth {

enum class Instrument { Kick, Snare, Hat, Bass, Pluck, Pad, Voice };

struct Note {
    double start = 0;     // seconds into the stem
    double duration = 0;  // seconds
    double hz = 0;        // 0 for drums
    int index = 0;        // the note's place in its track, for varying vowels and the like
};

struct Track {
    std::string stem;
    Instrument instrument = Instrument::Pluck;
    float volume = 0.5f;
    float pan = 0.0f;  // -1 left .. 1 right
    std::vector<Note> notes;
};

struct Song {
    double bpm = 0;
    double length = 0;  // seconds: the chart's last note end plus the score's tail
    int sampleRate = 48000;
    std::vector<std::string> stems;  // in the order the score first names them
    std::vector<Track> tracks;
};

// Reads the score and the chart it names (relative to the score's folder). Throws
// std::runtime_error with the file and the problem.
Song ReadSong(const std::filesystem::path& scoreFile);

// "A4" → 440, "C#3", "Bb2"; throws std::runtime_error for anything else.
double PitchHz(const std::string& name);

}  // namespace stemsynth
