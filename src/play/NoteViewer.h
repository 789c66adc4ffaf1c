// The component on every note object: the arrow head travelling from its lane's spawn point to
// its target, the trail showing a hold's length, and the end tail following at the hold's
// distance. The head follows the song clock, so a note is always where the clock says.
#pragma once

#include "platform/render.h"
#include "play/MusicNote.h"
#include "presentation/MovingNote.h"

#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/scene.h"

#include <cstdint>
#include <vector>

namespace play {

class NoteViewer : public presentation::MovingNote {
  public:
    // Template settings.
    engine::Ref<engine::Transform> target;
    std::vector<engine::Asset<engine::Sprite>> noteSprites;
    engine::Ref<engine::Transform> trail;
    std::vector<engine::Color> noteColors;
    float delta = 1.268f;

    template <class V>
    void fields(V& v) {
        v("target", target);
        v("noteSprites", noteSprites);
        v("trail", trail);
        v("noteColors", noteColors);
        v("delta", delta);
    }

    // The two values of maxMove, the progress at which the head's motion ends. A note the player
    // has engaged, and every opponent note, stops on its target; a free one runs on past it.
    static constexpr float engagedMaxMove = 1.0f;
    static constexpr float freeMaxMove = 1.5f;

    // Set by the chart player at spawn and by the judge while the note is judged.
    MusicNote musicNote;
    float noteLength = 4;
    float maxMove = freeMaxMove;
    engine::Color color;
    engine::Ref<engine::Transform> endTail;
    bool mustHit = false;
    int checkIndex = -1;

    // Found when the component is created.
    engine::Ref<engine::SpriteRenderer> trailRender;
    engine::Ref<engine::SpriteRenderer> image;
    engine::Ref<engine::SortingGroup> sortingGroup;

    // Held by the player (or an opponent note): the head waits on the target.
    bool engaged() const { return maxMove == engagedMaxMove; }

    // What the motion routines read: the end of the motion and the hit time.
    float MaxMove() const override { return maxMove; }
    float HitTime() const override { return musicNote.start; }

    static int topLod;
    // A lower sorting order than every note started before, so earlier notes draw on top.
    static int TopLayer();

    engine::Routine StartMove(float duration);
    engine::Routine StartMoveTail(engine::Vector3 pos, float duration, float delay);

    // Start the two journeys on `host` (the chart player). The journeys of this view's earlier
    // use, still waiting on the host, are stopped first, so they never act on the new note.
    void BeginMove(engine::Component& host, float duration);
    void BeginMoveTail(engine::Component& host, engine::Vector3 pos, float duration, float delay);

  protected:
    void Awake() override;

  private:
    bool Current(uint64_t use) const { return use == useSerial_; }
    // Runs a motion on this view's own component and waits for its end; false when the view
    // moved on to another note meanwhile (or is gone).
    engine::RoutineHandle RunMotion(engine::Routine motion);

    uint64_t useSerial_ = 0;
    engine::RoutineHandle moveRoutine_;
    engine::RoutineHandle tailRoutine_;
};

}  // namespace play
