// Building the win panel's suggestions.
#include "menu/WinMenu.h"
#include "menu/TabsManager.h"
#include "play/ScreenRequests.h"

#include "catalogue/MenuLoadSong.h"
#include "catalogue/SongData.h"

#include "platform/log.h"
#include "platform/prefab.h"
#include "platform/prefs.h"

#include <algorithm>

namespace menu {

// Fills the win panel with clones of the cell templates, one per following song, and starts the
// song the player picks. A rebuild first clears the cells recorded in ListCell, then asks the
// static catalogue for the followers. A picked cell calls back into selectedCell, which stores the
// song before the scene changes.
GAME_REGISTER_COMPONENT(WinMenu);

WinMenu::~WinMenu() = default;

void WinMenu::GenerateNextCells(const catalogue::MenuSong& currentSong) {
    ClearAllCell();
    if (engine::Text* h = heading.get(); h && headingKept_) {
        h->SetText(headingText_);
        h->fontSize = headingSize_;
        h->wrap = false;
    }
    // The win was just stored: if the store could not be written, the player hears it here as on
    // the menu, in the same words.
    if (const std::string unsaved = engine::PreferenceStore::SaveProblem(); !unsaved.empty())
        Tell(TabsManager::ProgressNotSavedText(unsaved,
                                               engine::PreferenceStore::FilePath().parent_path()));
    // Where the save is done only once its copy has finished, the panel tells once it knows.
    if (engine::PreferenceStore::LastSave() == engine::PreferenceStore::SaveState::Saving) {
        if (saveWait_)
            StopRoutine(saveWait_);
        saveWait_ = StartRoutine(TellOnceSaved());
    }
    const std::vector<SongRef> list =
        catalogue::MenuLoadSong::allTabs.nextSong(currentSong, kSuggestions);
    size_t k = 0;
    for (const SongRef& s : list) {
        if (cellTemplates.empty())
            break;
        engine::GameObject* templ = cellTemplates[k].get();
        k = (k + 1) % cellTemplates.size();
        if (!templ)
            continue;
        // A plain clone, not a pooled one: each win builds the list afresh.
        engine::GameObject* obj = engine::Instantiate(templ, templ->transform()->parent());
        MenuCell* cell = obj ? obj->GetComponent<MenuCell>() : nullptr;
        if (!cell) {
            engine::Log::Warning("The win panel's cell template {} has no MenuCell", templ->name);
            if (obj)
                obj->engine().Destroy(obj);
            continue;
        }
        obj->transform()->SetLocalScale(templ->transform()->localScale());
        obj->transform()->SetPosition(templ->transform()->position());
        engine::Ref<WinMenu> self(this);
        SetUpCell(
            *cell, s,
            [self](const SongRef& song) {
                if (self)
                    self->selectedCell(song);
            },
            templ);
        cell->tellPlayer = [self](const std::string& line) {
            if (self)
                self->Tell(line);
        };
        ListCell.emplace_back(cell);
        obj->SetActive(true);
    }
    if (engine::GameObject* note = emptyNote.get())
        note->SetActive(ListCell.empty());
}

void WinMenu::ClearAllCell() {
    for (engine::Ref<MenuCell>& cell : ListCell) {
        if (MenuCell* c = cell.get()) {
            engine::GameObject* obj = c->gameObject();
            // Detached first, so the old cell has left the list's parent before new ones are
            // cloned into it.
            obj->transform()->SetParent(nullptr);
            obj->engine().Destroy(obj);
        }
    }
    ListCell.clear();
}

play::SongDifficultMode WinMenu::ConvertToDiff(int i) {
    // The qualifier picks the free function; without it this member would call itself without end.
    return menu::ConvertToDiff(i);
}

engine::Routine WinMenu::TellOnceSaved() {
    while (engine::PreferenceStore::LastSave() == engine::PreferenceStore::SaveState::Saving)
        co_await engine::NextFrame();
    if (const std::string unsaved = engine::PreferenceStore::SaveProblem(); !unsaved.empty())
        Tell(TabsManager::ProgressNotSavedText(unsaved,
                                               engine::PreferenceStore::FilePath().parent_path()));
}

void WinMenu::Tell(const std::string& line) {
    engine::Text* h = heading.get();
    if (!h) {
        engine::Log::Info("Win panel: {}", line);
        return;
    }
    if (!headingKept_) {
        headingText_ = h->text;
        headingSize_ = h->fontSize;
        headingKept_ = true;
    }
    // A sentence in the heading's room: smaller, on up to two lines.
    h->SetText(line);
    h->fontSize = std::min(headingSize_, 22.0f);
    h->wrap = true;
}

void WinMenu::selectedCell(const SongRef& song) {
    engine::Engine& e = gameObject()->engine();
    play::Open(e, play::PlayRequest::ForSong(e, song));
}

}  // namespace menu
