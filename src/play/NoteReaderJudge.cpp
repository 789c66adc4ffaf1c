// The judge inside the chart player's routine: engages and scores presses and held steps,
// drives the opponent's singing and counts misses, all against the song clock.
#include "play/ArrowInput.h"
#include "play/NoteReader.h"
#include "play/NoteViewer.h"
#include "play/PoolObjects.h"

#include <algorithm>

namespace play {
namespace {
// Milliseconds: how early a press may come, how late (and how long after a hold's end it is
// still judged), and the length of one scoring step of a hold.
constexpr float deltaBefor = 300;
constexpr float delta = 300;
constexpr float step = 300;
// Milliseconds before a note's start and after its end (its start for a tap) within which a
// scoring step grades Sick, and else Good; anything further out within the windows above is Bad.
constexpr float sickWindow = 50;
constexpr float goodWindow = 100;

int StepAt(float T, float start) {
    return std::max(0, static_cast<int>((T - start) / step));
}
}  // namespace

void NoteReader::InputPass() {
    ArrowInput* input = ArrowInput::use.get();
    if (!input)
        return;
    const float T = SongTime;
    for (int i = 0; i < 4; ++i) {
        if (!input->Press(i))
            continue;
        const bool justPressed = input->JustPressDown(i);
        for (size_t n = 0; n < listNoteViewers_.size(); ++n) {
            NoteViewer* v = listNoteViewers_[n].get();
            if (!v)
                continue;
            const float start = v->musicNote.start;
            if (v->musicNote.key != i || !v->mustHit)
                continue;
            if (justPressed && start - deltaBefor <= T && T <= start + delta &&
                v->gameObject()->activeInHierarchy())
                v->maxMove = NoteViewer::engagedMaxMove;
            if (v->engaged() && start - deltaBefor <= T &&
                T <= start + v->musicNote.length + delta) {
                singEvent(v->musicNote);
                const int h = StepAt(T, start);
                if (v->checkIndex < h) {
                    v->checkIndex = h;
                    pressCorrectEvent(v->musicNote);
                    SpawnHitEffects(i);
                }
                const size_t lane = static_cast<size_t>(i);
                if (engine::SpriteRenderer* grow = growTargetRender[lane].get()) {
                    grow->sprite = correctSprites[lane];
                    grow->gameObject()->SetActive(true);
                }
                if (routinesGrow_[lane]) {
                    StopRoutine(routinesGrow_[lane]);
                    routinesGrow_[lane] = {};
                }
                v->maxMove = NoteViewer::engagedMaxMove;
                routinesGrow_[lane] = StartRoutine(autoHide(i, engine::Ref<NoteViewer>(v)));
            }
        }
    }
}

void NoteReader::TimeoutPass() {
    const float T = SongTime;
    for (size_t n = 0; n < listNoteViewers_.size(); ++n) {
        NoteViewer* v = listNoteViewers_[n].get();
        if (!v)
            continue;
        const float start = v->musicNote.start;
        const float end = start + v->musicNote.length;
        const bool active = v->gameObject()->activeInHierarchy();
        if (active && start < T && T < end + delta && !v->musicNote.mustHit)
            singEvent(v->musicNote);
        if (T > start + delta && active && v->mustHit) {
            const int c = StepAt(T, start);
            if (v->checkIndex == -1 || (v->checkIndex < c && T <= end + delta)) {
                v->checkIndex = c;
                lossEvent(v->musicNote, 1);
            }
        }
    }
}

void NoteReader::singEvent(const MusicNote& note) {
    if (engine::AudioSource* vocals = Source(1))
        vocals->SetVolume(1);
    if (callback_hit)
        callback_hit(note);
}

void NoteReader::pressCorrectEvent(const MusicNote& note) {
    const float T = SongTime;
    const float start = note.start;
    const float end = note.start + note.length;
    PressState grade = PressState::Bad;
    if (start - sickWindow <= T && T <= end + sickWindow) {
        grade = PressState::Sick;
    } else if (start - goodWindow <= T && T <= end + goodWindow) {
        grade = PressState::Good;
    }
    if (callback_correct)
        callback_correct(note, grade);
}

void NoteReader::lossEvent(const MusicNote&, int) {
    if (engine::AudioSource* vocals = Source(1))
        vocals->SetVolume(0);
    if (missAudiSource && !missAudiSource->isPlaying())
        missAudiSource->Play();
    // The play screen counts every miss alike: it gets an empty note and a score of 1.
    if (callback_loss)
        callback_loss(MusicNote(), 1);
}

void NoteReader::SpawnHitEffects(int i) {
    PoolObjects* pool = PoolObjects::use.get();
    engine::SpriteRenderer* targetView = targetRender[static_cast<size_t>(i)].get();
    if (!pool || !targetView)
        return;
    for (auto& ref : particleTemplate) {
        engine::GameObject* p = ref.get();
        engine::GameObject* obj = p ? pool->Instance(p) : nullptr;
        if (!obj)
            continue;
        obj->transform()->SetPosition(targetView->transform()->position());
        pool->DestroyObject(obj, 1.5f, p);
        obj->SetActive(true);
    }
}

engine::Routine NoteReader::autoHide(int i, engine::Ref<NoteViewer> noteViewer) {
    co_await engine::WaitSeconds(0.1f);
    const size_t lane = static_cast<size_t>(i);
    engine::SpriteRenderer* grow = growTargetRender[lane].get();
    if (grow)
        grow->sprite = nullptr;
    if (NoteViewer* v = noteViewer.get())
        v->maxMove = NoteViewer::freeMaxMove;
    if (grow)
        grow->gameObject()->SetActive(false);
}

}  // namespace play
