// The note record's constructor and orderings.
#include "play/MusicNote.h"

#include "play/Grades.h"
#include "play/NoteViewer.h"

namespace play {

// Builds note records from a chart's whole numbers, orders them by start and names grades. The
// remainder folds directions 0-7 onto four lanes, so 6 becomes lane 2.
MusicNote::MusicNote(int start_, int key_, int length_, bool mustHit_, NoteViewer* noteViewer_)
    : start(static_cast<float>(start_)),
      length(static_cast<float>(length_)),
      key(key_ % 4),
      noteViewer(noteViewer_),
      mustHit(mustHit_) {}

// Notes with equal starts compare as 0, whatever their lanes.
int CompareStart(const MusicNote& a, const MusicNote& b) {
    return a.start < b.start ? -1 : (b.start < a.start ? 1 : 0);
}

const char* PressStateName(PressState state) {
    for (const Grade& g : kGrades) {
        if (g.value == state)
            return g.name;
    }
    return "Bad";
}

}  // namespace play
