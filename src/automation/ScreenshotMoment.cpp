// The moments an offscreen run's picture is taken at.
#include "automation/ScreenshotMoment.h"

#include "play/NoteReader.h"
#include "play/NoteViewer.h"
#include "play/SceneProcess.h"
#include "presentation/Custom2DText.h"

#include "platform/engine/Engine.h"
#include "platform/services/desktop/HouseAdViews.h"

namespace automation {

namespace {

// Below this height a note has left the top of the field and is on its way to the pads.
constexpr float kOnFieldY = 3.5f;
// A hold worth showing: long enough for its trail to read as one.
constexpr float kHoldMs = 300;
constexpr int kBusyCombo = 3;

bool PlayScreenBusy(engine::Engine& engine) {
    auto* screen = engine.FindObjectOfType<play::SceneProcess>();
    play::NoteReader* reader = play::NoteReader::use.get();
    if (!screen || !reader || screen->state() != play::GAMESTATE::PLAYING)
        return false;
    bool hold = false;
    for (const auto& ref : reader->listNoteViewers()) {
        const play::NoteViewer* n = ref.get();
        hold = hold || (n && n->gameObject()->activeSelf() && n->mustHit &&
                        n->noteLength > kHoldMs && n->transform()->position().y < kOnFieldY);
    }
    bool popUp = false;
    for (const auto& effect : screen->perfectEffects)
        popUp = popUp || (effect && effect->activeSelf());
    const bool combo = screen->comboCount() >= kBusyCombo && screen->comboText &&
                       screen->comboText->gameObject()->activeInHierarchy();
    return hold && popUp && combo;
}

services::desktop::HouseAdView* OpenHouseAd(engine::Engine& engine) {
    auto* ad = engine.FindObjectOfType<services::desktop::HouseAdView>();
    return ad && ad->open() ? ad : nullptr;
}

}  // namespace

ShotMoment ShotMomentFromName(const std::string& name) {
    if (name == "busy")
        return ShotMoment::Busy;
    if (name == "result")
        return ShotMoment::Result;
    if (name == "ad")
        return ShotMoment::Ad;
    return ShotMoment::Frame;
}

const char* ShotMomentName(ShotMoment moment) {
    switch (moment) {
        case ShotMoment::Busy:
            return "busy";
        case ShotMoment::Result:
            return "result";
        case ShotMoment::Ad:
            return "ad";
        case ShotMoment::Frame:
            break;
    }
    return "frame";
}

bool ShotMomentWatch::Reached(engine::Engine& engine, int64_t frame, bool resultShown,
                              bool closeAds) {
    // The next frame is the one saved.
    const bool early = frame + 1 < notBefore_;
    switch (moment_) {
        case ShotMoment::Frame:
            return frame + 1 == notBefore_;
        case ShotMoment::Busy:
            if (resultShown) {
                missed_ =
                    "the song ended before the play screen showed a hold note, a "
                    "judgement pop-up and a combo at once";
                return false;
            }
            return !early && PlayScreenBusy(engine);
        case ShotMoment::Result: {
            services::desktop::HouseAdView* ad = OpenHouseAd(engine);
            if (ad && closeAds && resultShown && ad->closable())
                ad->RequestClose();
            if (!resultShown || ad) {
                since_ = -1;
                return false;
            }
            if (since_ < 0)
                since_ = frame;
            return !early && frame - since_ >= kResultSettleFrames;
        }
        case ShotMoment::Ad:
            if (!OpenHouseAd(engine)) {
                since_ = -1;
                return false;
            }
            if (since_ < 0)
                since_ = frame;
            return !early && frame - since_ >= kAdOpenFrames;
    }
    return false;
}

}  // namespace automation
