// Playing a score out into timed events: patterns stepped through their sections over the
// chords, chords voiced close to the last voicing, the lead placed on the same clock.
#include "Arrange.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace songbuild {
namespace {

// Beats are sums of fractions such as 1/3 that doubles cannot hold exactly, so positions are
// compared with this tolerance. It must stay far below the length of a step.
constexpr double kEpsilon = 1e-6;
// Channels count from 0 here, so 9 is the tenth channel, which General MIDI keeps for percussion.
constexpr int kDrumChannel = 9;

// Small, repeatable variation so that repeated hits do not sound stamped out.
int Jitter(uint32_t a, uint32_t b) {
    // Unsigned arithmetic wraps by definition, so the same two inputs give the same value on each
    // run and platform.
    uint32_t h = a * 2654435761u ^ (b + 0x9e3779b9u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // The remainder is 0 to 8, so the result is between -4 and 4.
    return static_cast<int>(h % 9) - 4;
}

// The length in beats is left out on purpose of the comparison: when one harmony is written as two
// chords in a row, a held note runs on across the border instead of being struck again.
bool SameChord(const Chord& a, const Chord& b) {
    return a.rest == b.rest && a.root == b.root && a.bass == b.bass && a.intervals == b.intervals;
}

int Clamp(int v, int lo, int hi) {
    return std::max(lo, std::min(hi, v));
}

// The key of pitch class `pc` nearest to `center` (ties go down).
int Nearest(int pc, int center) {
    // The second modulo keeps the distance positive when pc is above the centre. With centre 52,
    // pitch class 0 gives base 48, which is 4 below against 8 above, so 48 wins; pitch class 9
    // gives base 45, 7 below against 5 above, so 57 wins. Pitch class 10 lies 6 from both and
    // stays at 46.
    int base = center - (((center - pc) % 12) + 12) % 12;  // at or below the centre
    return center - base <= base + 12 - center ? base : base + 12;
}

// Walks the form once, keeping the position in beats and turning it into seconds only when
// something is written out. Run sets up the channels, then PlaySection steps each track's patterns
// and places the lead, with Emit collecting the notes in out_. The voicing memory carries over
// from section to section. Run moves out_ away, so an arranger serves one score once.
class Arranger {
  public:
    explicit Arranger(const Score& s) : s_(s) {}

    Performance Run() {
        // Must come first: playing a section looks up channels with at, which throws for a track
        // that has none yet.
        SetUpChannels();
        double beat = 0;
        Turn next = Turn::Opponent;
        for (size_t i = 0; i < s_.form.size(); ++i) {
            const Section& section = s_.sections.at(s_.form[i]);
            FormEntry entry;
            entry.section = section.name;
            entry.start = Seconds(beat);
            entry.end = Seconds(beat + section.bars * s_.beatsPerBar);
            bool sings = std::any_of(section.lead.begin(), section.lead.end(),
                                     [](const LeadNote& n) { return n.pitch >= 0; });
            // An Auto section with sung notes takes the next turn; one without gets None and
            // leaves the order alone. Sung, instrumental, sung therefore gives Opponent, None,
            // Player.
            if (section.turn == Turn::Auto) {
                entry.turn = sings ? next : Turn::None;
            } else {
                entry.turn = section.turn;
            }
            // A turn set by hand also moves the alternation: after an explicit Player, the next
            // sung Auto section goes to the opponent.
            if (entry.turn == Turn::Opponent)
                next = Turn::Player;
            else if (entry.turn == Turn::Player)
                next = Turn::Opponent;
            out_.form.push_back(entry);
            PlaySection(section, beat, static_cast<int>(i), entry.turn);
            beat += section.bars * s_.beatsPerBar;
        }
        out_.musicEnd = Seconds(beat);
        out_.length = out_.musicEnd + s_.tail;
        // The song's length is known only after the last section, so notes are trimmed here and
        // not in Emit. With a length of 62 s, a note starting at 61 s may last at most 0.95 s.
        for (NoteEvent& e : out_.events)
            e.length = std::min(e.length, out_.length - 0.05 - e.start);
        // Events were added track by track within each section and have to be merged by time. The
        // stable sort keeps the order of notes with equal starts, so the same score gives the same
        // list.
        std::stable_sort(out_.events.begin(), out_.events.end(),
                         [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
        std::stable_sort(out_.lead.begin(), out_.lead.end(),
                         [](const LeadEvent& a, const LeadEvent& b) { return a.start < b.start; });
        return std::move(out_);
    }

  private:
    double StepBeats() const { return 1.0 / s_.stepsPerBeat; }

    // The clock of the whole song: beats to seconds, with every second step pushed late by the
    // swing.
    double Seconds(double beat) const {
        // With 0.5 s per beat, 4 steps per beat and a swing of 0.2, beat 0.25 is step 1 and moves
        // from 0.125 s to 0.15 s, while beat 0.5 is step 2 and stays at 0.25 s. Beats that lie
        // between steps are not moved. Starts and ends both pass through here, so a swung note
        // begins exactly where the one before it ends.
        double t = beat * s_.SecondsPerBeat();
        double step = beat * s_.stepsPerBeat;
        double whole = std::round(step);
        if (s_.swing > 0 && std::abs(step - whole) < kEpsilon &&
            static_cast<int64_t>(whole) % 2 != 0)
            t += s_.swing * StepBeats() * s_.SecondsPerBeat();
        return t;
    }

    void SetUpChannels() {
        int nextChannel = 0;
        // Hands out channels in order but steps over the drum channel: the ninth call gives 8 and
        // the tenth gives 10.
        auto take = [&]() {
            if (nextChannel == kDrumChannel)
                ++nextChannel;
            return nextChannel++;
        };
        for (const Track& t : s_.tracks) {
            ChannelSetup c;
            c.stem = t.role == Role::Lead ? Stem::Voices : Stem::Inst;
            // Drum tracks all share the one drum channel and use up none of the others.
            c.channel = t.role == Role::Drums ? kDrumChannel : take();
            // Bank 128 is where SoundFont players look for drum kits; melodic presets are taken
            // from bank 0.
            c.bank = t.role == Role::Drums ? 128 : 0;
            c.program = t.program;
            c.volume = t.volume;
            c.pan = t.pan;
            c.reverb = t.reverb;
            c.chorus = t.chorus;
            if (c.channel > 15)
                throw ScoreError(s_.file, t.line, "too many tracks: at most 15 besides the drums");
            channelOf_[t.name] = c.channel;
            out_.channels.push_back(c);
            // A program belongs to a channel, so a lead with a second sound for the player needs a
            // second channel. It copies the lead's stem, volume, pan and effects. A negative
            // playerProgram means there is none.
            if (t.role == Role::Lead && t.playerProgram >= 0) {
                ChannelSetup p = c;
                p.channel = take();
                p.program = t.playerProgram;
                playerChannel_ = p.channel;
                out_.channels.push_back(p);
            }
        }
    }

    // Finds the chord sounding at a beat counted from the section's start. A beat on the border
    // belongs to the later chord, and past the last chord that one goes on. The section needs at
    // least one chord. The reference points into the score, so it may be kept while the score
    // lives.
    const Chord& ChordAt(const Section& section, double beatInSection) const {
        double at = 0;
        for (const Chord& c : section.chords) {
            if (beatInSection < at + c.beats - kEpsilon)
                return c;
            at += c.beats;
        }
        return section.chords.back();
    }

    // Accents by place in the bar: 8 more on the first beat, 3 more on the other beats, 4 less
    // between beats. A track velocity of 90 on the second beat gives 93, and the jitter makes it
    // 89 to 97.
    int Velocity(const Track& t, double beatInBar, int extra, uint32_t salt) const {
        int v = t.velocity + extra;
        if (std::abs(beatInBar) < kEpsilon)
            v += 8;
        else if (std::abs(beatInBar - std::round(beatInBar)) < kEpsilon)
            v += 3;
        else
            v -= 4;
        // The jitter depends on the place in the bar and the salt, not on the bar number, so a
        // repeated bar varies in the same way. The lower limit is 1 because MIDI reads a note-on
        // of velocity 0 as a note-off.
        return Clamp(v + Jitter(salt, static_cast<uint32_t>(beatInBar * 96)), 1, 127);
    }

    // Turns a pattern step into keys: 'c' is the whole chord, and other characters are read as a
    // digit naming one chord tone. An octave of 3 gives a centre of 52.
    std::vector<int> Keys(const Track& t, char step, const Chord& chord) {
        const int center = (t.octave + 1) * 12 + 4;
        std::vector<int> keys;
        if (step == 'c') {
            std::vector<int> pcs;
            for (int i : chord.intervals) {
                int pc = (chord.root + i) % 12;
                // Intervals an octave apart share a pitch class and are used once, so 0, 4, 7, 12
                // gives three notes.
                if (std::find(pcs.begin(), pcs.end(), pc) == pcs.end())
                    pcs.push_back(pc);
            }
            keys = Voice(t.name, pcs, center);
        } else {
            int digit = step - '0';
            // Only a bass track follows the chord's separate bass note, and only on digit 1; the
            // other digits are still counted from the root.
            if (digit == 1 && chord.bass >= 0 && t.role == Role::Bass) {
                keys.push_back(Nearest(chord.bass, center));
            } else {
                keys.push_back(Nearest(chord.root, center) + chord.Tone(digit));
            }
        }
        return keys;
    }

    // Close voicings, each inversion tried; the one moving least from the track's last chord
    // wins, so harmony glides instead of jumping.
    std::vector<int> Voice(const std::string& track, const std::vector<int>& pcs, int center) {
        std::vector<int> best;
        double bestCost = 1e9;
        // A reference to the stored voicing, created empty for a track's first chord. It must not
        // be overwritten until all inversions have been compared, which is why the store comes
        // after the loop.
        const std::vector<int>& last = lastVoicing_[track];
        for (size_t r = 0; r < pcs.size(); ++r) {
            std::vector<int> v;
            // Pitch classes 0, 4, 7 around centre 52 give 48 52 55, then 52 55 60, then 43 48 52,
            // each starting from a different bottom note.
            int low = Nearest(pcs[r], center - 3);
            v.push_back(low);
            for (size_t k = 1; k < pcs.size(); ++k) {
                int pc = pcs[(r + k) % pcs.size()];
                int key = v.back() + (((pc - v.back()) % 12) + 12) % 12;
                if (key == v.back())
                    key += 12;
                v.push_back(key);
            }
            double cost = 0;
            if (last.empty()) {
                double mean = 0;
                for (int k : v)
                    mean += k;
                // With no earlier chord the inversion whose average lies nearest to 4 above the
                // centre wins: for the three above the costs are about 4.3, 0.3 and 8.3, so 52 55
                // 60 is taken.
                cost = std::abs(mean / static_cast<double>(v.size()) - center - 4);
            } else {
                // Notes are compared from the bottom up. Going from 52 55 60 to pitch classes 5,
                // 9, 0 the choice 53 57 60 costs 1 + 2 + 0 = 3 and wins. When the new chord has
                // more notes than the last, the extra ones are measured against its top note.
                for (size_t k = 0; k < v.size(); ++k)
                    cost += std::abs(v[k] - last[std::min(k, last.size() - 1)]);
            }
            // The tolerance means that on a tie the inversion tried first is kept.
            if (cost < bestCost - kEpsilon) {
                bestCost = cost;
                best = v;
            }
        }
        lastVoicing_[track] = best;
        return best;
    }

    void Emit(int channel, double startBeat, double endBeat, int key, int velocity, double gate) {
        NoteEvent e;
        e.channel = channel;
        e.start = Seconds(startBeat);
        double end = Seconds(endBeat);
        // The gate is applied in seconds after the swing, so a note of 0.5 s with a gate of 0.9
        // sounds for 0.45 s. Very short notes are raised to 0.04 s here, though Run may still trim
        // them at the song's end.
        e.length = std::max(0.04, (end - e.start) * gate);
        e.key = Clamp(key, 0, 127);
        e.velocity = velocity;
        out_.events.push_back(e);
    }

    // Steps count from the section's start, and stepOffset says at which of them the pattern's
    // first column falls. The main pattern uses 0; a last-bar pattern starts at its own first
    // column however many steps came before it. Patterns shorter than the stretch repeat.
    void PlayDrums(const Track& t, const Pattern& p, double from, int firstStep, int steps,
                   int stepOffset, int barBeatsOrigin) {
        const int channel = channelOf_.at(t.name);
        for (int i = 0; i < steps; ++i) {
            int step = firstStep + i;
            size_t at = static_cast<size_t>(step - stepOffset) % p.steps();
            double beat = from + step * StepBeats();
            double beatInBar = std::fmod(beat - barBeatsOrigin, s_.beatsPerBar);
            for (const auto& [drum, row] : p.rows) {
                char c = row[at];
                if (c == '.')
                    continue;
                int extra = c == 'X' ? 22 : 0;
                // The drum's key is the salt, so drums hit on the same step do not all vary alike.
                int v = Velocity(t, beatInBar, extra, static_cast<uint32_t>(drum));
                // A soft hit is scaled after accent and jitter, so it keeps their shape: 80
                // becomes 36. The lower limit is applied again because the division can round down
                // to 0.
                if (c == 'o')
                    v = std::max(1, v * 45 / 100);
                Emit(channel, beat, beat + StepBeats(), drum, v, 1.0);
            }
        }
    }

    // Plays the pattern's first row, with '-' holding the note, '.' silence and other characters a
    // new strike. A note is written out only when it ends, because its length is unknown until
    // then.
    void PlayPitched(const Track& t, const Pattern& p, const Section& section, double sectionBeat,
                     int firstStep, int steps, int stepOffset) {
        const int channel = channelOf_.at(t.name);
        const std::string& row = p.rows.front().second;
        // What is sounding now. The step character is kept so that the same step can be struck
        // again on a new chord; chord points into the score and is null during silence.
        struct Sounding {
            std::vector<int> keys;
            double startBeat = 0;
            const Chord* chord = nullptr;
            char step = '.';
            int velocity = 0;
        };
        Sounding now;
        auto close = [&](double endBeat) {
            for (int k : now.keys)
                Emit(channel, now.startBeat, endBeat, k, now.velocity, t.gate);
            now.keys.clear();
        };
        auto strike = [&](char c, double beat) {
            double inSection = beat - sectionBeat;
            const Chord& chord = ChordAt(section, inSection);
            now.chord = &chord;
            now.step = c;
            now.startBeat = beat;
            // Under a rest chord nothing sounds, but step and chord are already noted, so a hold
            // that reaches the next real chord is struck there.
            if (chord.rest)
                return;
            now.keys = Keys(t, c, chord);
            now.velocity = Velocity(t, std::fmod(inSection, s_.beatsPerBar), 0,
                                    static_cast<uint32_t>(channel * 131 + c));
        };
        for (int i = 0; i < steps; ++i) {
            int step = firstStep + i;
            size_t at = static_cast<size_t>(step - stepOffset) % p.steps();
            char c = row[at];
            double beat = sectionBeat + step * StepBeats();
            // The same rule applies at the first column of a last-bar pattern, whose opening '-'
            // has nothing of its own to hold.
            if (c == '-' && at == 0)
                c = '.';  // a pattern starting over does not hold its last note
            if (c == '-') {
                const Chord& chord = ChordAt(section, beat - sectionBeat);
                // A hold follows the harmony: "1---" over a chord change after two steps gives the
                // first root for two steps and the second root for the other two. The old keys
                // must be closed before the strike replaces them.
                if (now.chord && !SameChord(chord, *now.chord) && now.step != '.') {
                    char again = now.step;
                    close(beat);
                    strike(again, beat);
                }
                continue;
            }
            close(beat);
            if (c == '.') {
                now.step = '.';
                now.chord = nullptr;
                continue;
            }
            strike(c, beat);
        }
        // Whatever still sounds ends with this stretch, so a note of the main pattern does not
        // ring into the last-bar pattern or the next section.
        close(sectionBeat + (firstStep + steps) * StepBeats());
    }

    void PlaySection(const Section& section, double beat, int formIndex, Turn turn) {
        const int stepsPerBar = s_.beatsPerBar * s_.stepsPerBeat;
        for (const Track& t : s_.tracks) {
            if (t.role == Role::Lead)
                continue;
            auto play = section.plays.find(t.name);
            if (play == section.plays.end() || play->second.pattern.empty()) {
                // A track that pauses for a section forgets its voicing, so it comes back near its
                // centre instead of continuing from a chord no longer heard.
                lastVoicing_.erase(t.name);
                continue;
            }
            const Pattern& main = s_.patterns.at(t.name + "/" + play->second.pattern);
            const Pattern* last = play->second.lastBar.empty()
                                      ? nullptr
                                      : &s_.patterns.at(t.name + "/" + play->second.lastBar);
            int total = section.bars * stepsPerBar;
            // The last-bar pattern replaces the final bar: 4 bars of 16 steps give 48 steps of the
            // main pattern and 16 of the other. In a section of one bar the main pattern gets no
            // steps at all.
            int mainSteps = last ? total - stepsPerBar : total;
            if (t.role == Role::Drums) {
                PlayDrums(t, main, beat, 0, mainSteps, 0, static_cast<int>(beat));
                if (last)
                    PlayDrums(t, *last, beat, mainSteps, stepsPerBar, mainSteps,
                              static_cast<int>(beat));
            } else {
                PlayPitched(t, main, section, beat, 0, mainSteps, 0);
                if (last)
                    PlayPitched(t, *last, section, beat, mainSteps, stepsPerBar, mainSteps);
            }
        }
        if (section.crash) {
            for (const Track& t : s_.tracks)
                if (t.role == Role::Drums) {
                    // Key 49 is the crash cymbal in the General MIDI drum map. The first drum
                    // track plays it and the loop stops, so several drum tracks do not double it.
                    Emit(channelOf_.at(t.name), beat, beat + 1, 49, Clamp(t.velocity + 18, 1, 127),
                         1.0);
                    break;
                }
        }
        // The lead track is used without a test, so the score must have one even when no section
        // sings.
        const Track& lead = *s_.LeadTrack();
        // The player's turn uses the second lead channel when one was set up; other turns, and
        // scores without it, stay on the lead's own channel.
        int channel =
            turn == Turn::Player && playerChannel_ >= 0 ? playerChannel_ : channelOf_.at(lead.name);
        for (size_t i = 0; i < section.lead.size(); ++i) {
            const LeadNote& n = section.lead[i];
            if (n.pitch < 0)
                continue;
            double at = beat + n.beat;
            LeadEvent e;
            e.start = Seconds(at);
            // The event keeps the full written length after swing, while the note sent by Emit
            // below is shortened by the gate.
            e.length = Seconds(at + n.beats) - e.start;
            e.beats = n.beats;
            e.barBeat = std::fmod(n.beat, s_.beatsPerBar);
            e.pitch = n.pitch;
            e.degree = Degree(n.pitch);
            e.formIndex = formIndex;
            // Phrases are judged within a section: its first note counts as following a rest and
            // its last as ending a phrase, even if the singing runs on across the border.
            e.afterRest = i == 0 || section.lead[i - 1].pitch < 0;
            e.phraseEnd = i + 1 == section.lead.size() || section.lead[i + 1].pitch < 0;
            out_.lead.push_back(e);
            Emit(channel, at, at + n.beats, n.pitch,
                 Velocity(lead, e.barBeat, 0, static_cast<uint32_t>(n.pitch)), lead.gate);
        }
    }

    // Counts scale steps from the tonic, 7 to an octave. With tonic 60 and a major scale, 64 gives
    // 2 and 59 gives -1. A pitch outside the scale takes the step below it, so 61 gives 0. The
    // scale must rise from 0.
    int Degree(int pitch) const {
        int rel = pitch - s_.tonic;
        // Floor, not integer division, because pitches below the tonic must fall into octave -1:
        // for 59 the rest is then 11 and not -1.
        int octave = static_cast<int>(std::floor(rel / 12.0));
        int within = rel - octave * 12;
        int step = 0;
        for (int i = 0; i < 7; ++i)
            if (s_.scale[static_cast<size_t>(i)] <= within)
                step = i;
        return octave * 7 + step;
    }

    // Held by reference, as are the chords taken from it, so the score must outlive the arranger.
    const Score& s_;
    Performance out_;
    std::map<std::string, int> channelOf_;
    std::map<std::string, std::vector<int>> lastVoicing_;
    // Stays -1 when the lead has no separate sound for the player, which PlaySection tests before
    // using it.
    int playerChannel_ = -1;
};

}  // namespace

// A new arranger per call means no voicing or turn carries over from one score to the next. Too
// many tracks end in a ScoreError, which passes through to the caller.
Performance Arrange(const Score& score) {
    return Arranger(score).Run();
}

}  // namespace songbuild
