// One chart note as the play code copies it around, and the small enumerations of play.
#pragma once

#include "platform/scene.h"

namespace play {

class NoteViewer;

// The grade of one scoring step.
enum class PressState : int { Good = 0, Sick = 1, Bad = 2, Shit = 3 };

// Which chart of a song folder is played.
enum class SongDifficultMode : int { Easy = 0, Normal = 1, Difficult = 2 };

const char* PressStateName(PressState state);

struct MusicNote {
    float start = 0;   // ms on the song clock
    float length = 0;  // ms; 0 for a tap
    int key = 0;       // lane 0-3
    engine::Ref<NoteViewer> noteViewer;
    bool mustHit = false;

    MusicNote() = default;
    // The argument order (start, key, length) is the chart triple's order with key and length
    // swapped; the key keeps the sign of the direction, as a remainder does.
    MusicNote(int start, int key, int length, bool mustHit, NoteViewer* noteViewer);
};

// Sort orders for the note lists: negative, zero or positive, comparing `start` only.
int CompareStart(const MusicNote& a, const MusicNote& b);

}  // namespace play
