// A score played out: every note of every track as a timed MIDI-like event, and the lead line
// with the turn each phrase belongs to. Stems and charts are both made from this one list, so
// the chart notes land on the sung notes by construction.
#pragma once

#include "Score.h"

#include <string>
#include <vector>

namespace songbuild {

enum class Stem { Inst, Voices };

struct NoteEvent {
    double start = 0;   // seconds from the start of the instrumental
    double length = 0;  // seconds the key is held
    int channel = 0;    // MIDI channel 0-15 (9 is the drum kit)
    int key = 60;
    int velocity = 96;
};

struct ChannelSetup {
    Stem stem = Stem::Inst;
    int channel = 0;
    int bank = 0;
    int program = 0;
    int volume = 100;
    int pan = 0;
    int reverb = 40;
    int chorus = 0;
};

// One note of the lead line with what the charts need to know about it.
struct LeadEvent {
    double start = 0;    // seconds; the onset the chart note is placed on
    double length = 0;   // seconds the written note lasts (before the gate)
    double beats = 0;    // written length in beats
    double barBeat = 0;  // position inside its bar, in beats
    int pitch = 60;
    int degree = 0;     // diatonic steps from the key note (may be negative)
    int formIndex = 0;  // which entry of the form it belongs to
    bool afterRest = false;
    bool phraseEnd = false;
};

struct FormEntry {
    std::string section;
    double start = 0;  // seconds
    double end = 0;
    Turn turn = Turn::None;  // resolved: Opponent, Player or None
};

struct Performance {
    std::vector<ChannelSetup> channels;
    std::vector<NoteEvent> events;  // ascending by start
    std::vector<LeadEvent> lead;    // ascending by start
    std::vector<FormEntry> form;
    double musicEnd = 0;  // end of the last bar, seconds
    double length = 0;    // the stems' length: the last bar plus the tail
};

Performance Arrange(const Score& score);

}  // namespace songbuild
