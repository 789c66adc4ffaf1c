// The song cell and how a list sets one up.
#include "menu/MenuCell.h"

#include "ads/AdsAndLogManager.h"
#include "catalogue/ScoreManager.h"
#include "play/SongPaths.h"
#include "presentation/Intro.h"

#include "platform/log.h"
#include "platform/resources.h"

#include <utility>

namespace menu {

GAME_REGISTER_COMPONENT(MenuCell);

MenuCell::~MenuCell() = default;

namespace {

void Show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* o = object.get())
        o->SetActive(shown);
}

// Whether the store lets the song be played without an ad. Without a progress store in the
// scene only the catalogue's flag counts.
bool Unlocked(const catalogue::MenuSong& song) {
    if (catalogue::ScoreManager* store = catalogue::ScoreManager::manager.get())
        return store->hasUnlock(song);
    static bool told = false;
    if (!std::exchange(told, true))
        engine::Log::Warning(
            "No ScoreManager in this scene: a song counts as unlocked only if "
            "the catalogue says so");
    return song.unlock;
}

}  // namespace

void MenuCell::SetStar(int star) {
    for (size_t i = 0; i < starts.size(); ++i)
        Show(starts[i], static_cast<int>(i) < star);
}

void MenuCell::UpdateNewHotStatus() {
    const int hot = song ? song->hot : 0;
    Show(hotObject, hot == 1);
    Show(newObject, hot != 0 && hot != 1);
}

void MenuCell::SetDiff(play::SongDifficultMode mode) {
    size_t colour = 2;
    const char* word = "Hard";
    if (mode == play::SongDifficultMode::Easy) {
        colour = 0;
        word = "Easy";
    } else if (mode == play::SongDifficultMode::Normal) {
        colour = 1;
        word = "Normal";
    }
    if (engine::Text* t = diffText.get()) {
        t->SetText(word);
        if (colour < diffColors.size())
            t->color = diffColors[colour];
    }
}

void MenuCell::UpdateNextButton() {
    engine::Image* button = nextButton.get();
    if (!button || !song)
        return;
    const size_t picture = Unlocked(*song) ? 1 : 0;
    if (picture < nextButtonSprites.size()) {
        engine::Asset<engine::Sprite>& sprite = nextButtonSprites[picture];
        button->sprite = sprite.Resolve();
    }
}

void MenuCell::clickOnMe() {
    if (presentation::AudioSourceManger* click = presentation::AudioSourceManger::use.get())
        click->PlayButtonClip();
    if (!song)
        return;
    ads::AdsAndLogManager* hooks = ads::AdsAndLogManager::use.get();
    if (Unlocked(*song)) {
        // The song starts at once; the interstitial, when one is ready, shows over the change.
        if (hooks)
            hooks->ShowFullAds(*song);
        realClickMe();
        return;
    }
    if (!hooks) {
        engine::Log::Warning(
            "No AdsAndLogManager in this scene: the locked song \"{}\" cannot "
            "ask for its video",
            song->song);
        if (tellPlayer)
            tellPlayer(kNoVideoText);
        return;
    }
    // The song tapped is the one that starts, even if the cell shows another by the time the
    // video is watched; nothing starts once the cell has gone with its scene.
    engine::Ref<MenuCell> self(this);
    hooks->ShowRewardAds(
        "menu",
        [self, tapped = song] {
            if (self && self->selectedCell)
                self->selectedCell(tapped);
        },
        *song,
        [self](ads::AdsAndLogManager::RewardMissed missed) {
            if (self && self->tellPlayer)
                self->tellPlayer(missed == ads::AdsAndLogManager::RewardMissed::NoVideo
                                     ? kNoVideoText
                                     : kWatchToTheEndText);
        });
}

void MenuCell::realClickMe() {
    if (selectedCell)
        selectedCell(song);
}

play::SongDifficultMode ConvertToDiff(int i) {
    return play::SongPaths::ModeFromDiff(i);
}

void SetUpCell(MenuCell& cell, SongRef song, SelectSong selectedCell, engine::GameObject* templ) {
    cell.song = std::move(song);
    cell.selectedCell = std::move(selectedCell);
    cell.templateObject = engine::Ref<engine::GameObject>(templ);
    const catalogue::MenuSong* s = cell.song.get();
    if (!s)
        return;
    if (engine::Text* t = cell.text.get())
        t->SetText(s->name);
    if (engine::Text* t = cell.des.get())
        t->SetText(s->week);
    cell.SetDiff(ConvertToDiff(s->diff));
    cell.UpdateNewHotStatus();
    if (engine::Image* thumb = cell.thumnail.get())
        thumb->sprite = engine::Resources::Load<engine::Sprite>(
            play::SongPaths::Thumbnail(s->character, s->icon));
    catalogue::ScoreManager* store = catalogue::ScoreManager::manager.get();
    cell.SetStar(store ? store->GetStars(*s) : 0);
    cell.UpdateNextButton();
}

}  // namespace menu
