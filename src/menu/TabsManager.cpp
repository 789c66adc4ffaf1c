// The song menu's tabs and list.
#include "menu/TabsManager.h"
#include "play/ScreenRequests.h"

#include "catalogue/SongData.h"
#include "play/PoolObjects.h"

#include "platform/log.h"
#include "platform/prefab.h"
#include "platform/prefs.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace menu {

// Awake hides the templates, loads the song list and clones a button for the catalogue's tabs, and
// a frame later the first tab is selected. Selecting a tab recolours the buttons and refills the
// list: the old cells go back to the pool, and new ones are taken from it and set up with a
// callback to selectedCell. That hands the song to SongData and loads the play scene. Buttons are
// built once, while cells come and go with each selection.
GAME_REGISTER_COMPONENT(TabsManager);

TabsManager::~TabsManager() = default;

namespace {

// Templates stay in the scene as models to copy; switched off, they do not show beside their
// copies.
void Deactivate(const std::vector<engine::Ref<engine::GameObject>>& objects) {
    for (const engine::Ref<engine::GameObject>& o : objects) {
        if (engine::GameObject* g = o.get())
            g->SetActive(false);
    }
}

}  // namespace

// The song list has to be loaded before GenerateTab, which reads its tabs.
void TabsManager::Awake() {
    Deactivate(cellTemplates);
    Deactivate(templates);
    catalogue::MenuLoadSong::LoadSong(jsonFile);
    GenerateTab();
    ShowReturnNotice();
}

void TabsManager::GenerateTab() {
    const std::vector<catalogue::MenuTab>& all = catalogue::MenuLoadSong::allMenuTabs();
    size_t k = 0;
    engine::Ref<TabsManager> self(this);
    for (size_t i = 0; i < all.size() && !templates.empty(); ++i) {
        engine::GameObject* templ = templates[k].get();
        // Templates are used in turn: with two of them, tabs 0, 1 and 2 take templates 0, 1 and 0.
        // The index moves on before the null check, so an unset entry does not block the tabs
        // after it.
        k = (k + 1) % templates.size();
        if (!templ)
            continue;
        engine::GameObject* clone = engine::Instantiate(templ, templ->transform()->parent());
        Tabs* tab = clone ? clone->GetComponent<Tabs>() : nullptr;
        if (!tab) {
            engine::Log::Warning("Song menu: the tab template {} has no Tabs component",
                                 templ->name);
            continue;
        }
        tab->tabIndex = static_cast<int>(i);
        if (engine::Text* label = tab->text.get())
            label->SetText(all[i].tab);
        // The Ref makes a click do nothing once the manager is gone.
        tab->selectTab = [self](int index) {
            if (TabsManager* m = self.get())
                m->selectedTab(index);
        };
        // The first button gets the selected colour at once, since the real selection comes only a
        // frame later.
        const size_t colour = i == 0 ? 0 : 1;
        if (engine::Image* image = tab->image.get(); image && colour < tabColors.size())
            image->color = tabColors[colour];
        ListTab.emplace_back(tab);
        clone->SetActive(true);
    }
    StartRoutine(startSelecteDefautTab());
}

// The first selection, and with it the first use of the pool, waits for the next frame instead of
// running inside Awake.
engine::Routine TabsManager::startSelecteDefautTab() {
    co_await engine::NextFrame();
    selectedTab(0);
}

// Tapping the tab already shown builds its list afresh. An index that matches no button leaves the
// cells as they are and gives all buttons the unselected colour.
void TabsManager::selectedTab(int index) {
    const std::vector<catalogue::MenuTab>& all = catalogue::MenuLoadSong::allMenuTabs();
    for (size_t i = 0; i < ListTab.size(); ++i) {
        Tabs* tab = ListTab[i].get();
        const bool selected = static_cast<int>(i) == index;
        const size_t colour = selected ? 0 : 1;
        if (engine::Image* image = tab ? tab->image.get() : nullptr;
            image && colour < tabColors.size())
            image->color = tabColors[colour];
        if (selected && i < all.size())
            GenerateCell(all[i], index);
    }
    // Every tab starts at the top of its list, not where the last one was left.
    if (engine::GameObject* list = content.get()) {
        if (auto* rt = list->GetComponent<engine::RectTransform>())
            rt->anchoredPosition = {rt->anchoredPosition.x, 0};
        engine::Transform* viewport = list->transform()->parent();
        // Without this, a scroll still gliding from the last tab could carry the new list away
        // from its top.
        if (auto* scroll =
                viewport ? viewport->gameObject()->GetComponent<engine::ScrollRect>() : nullptr)
            scroll->StopMovement();
    }
}

void TabsManager::GenerateCell(const catalogue::MenuTab& tab, int tabIndex) {
    ClearAllCell();
    shownTab_ = tabIndex;
    ShowMessage(tab);
    play::PoolObjects* pool = play::PoolObjects::use.get();
    if (!pool) {
        if (!tab.items.empty())
            engine::Log::Error(
                "Song menu: no object pool in the scene; the songs of {} are not "
                "shown",
                tab.tab);
        return;
    }
    if (cellTemplates.empty())
        return;
    engine::Ref<TabsManager> self(this);
    SelectSong select = [self](const SongRef& song) {
        if (TabsManager* m = self.get())
            m->selectedCell(song);
    };
    TellPlayer tell = [self](const std::string& line) {
        if (TabsManager* m = self.get())
            m->ShowNotice(line);
    };
    size_t k = 0;
    for (const SongRef& s : tab.items) {
        engine::GameObject* templ = cellTemplates[k].get();
        k = (k + 1) % cellTemplates.size();
        if (!templ || !s)
            continue;
        engine::GameObject* obj = pool->Instance(templ);
        if (!obj)
            continue;
        obj->transform()->SetParent(templ->transform()->parent(), false);
        obj->transform()->SetLocalScale(templ->transform()->localScale());
        MenuCell* cell = obj->GetComponent<MenuCell>();
        if (!cell) {
            engine::Log::Warning("Song menu: the cell template {} has no MenuCell component",
                                 templ->name);
            pool->DestroyNow(obj, templ);
            continue;
        }
        SetUpCell(*cell, s, select, templ);
        cell->tellPlayer = tell;
        ListCell.emplace_back(cell);
        obj->SetActive(true);
    }
}

// Each cell goes back with the template it was made from, the same pair that Instance was asked
// for. Cells already destroyed are skipped, and without a pool the others are only hidden.
void TabsManager::ClearAllCell() {
    play::PoolObjects* pool = play::PoolObjects::use.get();
    for (const engine::Ref<MenuCell>& c : ListCell) {
        MenuCell* cell = c.get();
        if (!cell)
            continue;
        engine::GameObject* obj = cell->gameObject();
        obj->transform()->SetParent(nullptr, false);
        if (pool)
            pool->DestroyNow(obj, cell->templateObject.get());
        else
            obj->SetActive(false);
    }
    ListCell.clear();
}

void TabsManager::selectedCell(const SongRef& song) {
    if (!song)
        return;
    engine::Engine& e = gameObject()->engine();
    play::Open(e, play::PlayRequest::ForSong(e, song));
}

std::string TabsManager::ProgressNotSavedText(std::string_view saveProblem,
                                              const std::filesystem::path& folder) {
    // Where, and the system's reason that ends the store's line ("... (Permission denied)"); the
    // failing step and the file are in the log. Short enough for the strip's two lines.
    std::string text =
        std::string(kProgressNotSavedMessage) + " in " + engine::EscapedText(folder.string());
    if (saveProblem.ends_with(')')) {
        if (const size_t open = saveProblem.rfind(" ("); open != std::string_view::npos)
            text += saveProblem.substr(open);
    }
    return text;
}

void TabsManager::ShowReturnNotice() {
    if (presentation::AutoHideSceneObject* strip = notice.get())
        strip->gameObject()->SetActive(false);
    // Everything the player should know on coming back, one line each: progress that is not being
    // saved first, then progress recovered or lost as the store loaded, then the song just picked
    // that could not be played, then what the game's host has to say (a new version installed).
    const std::string unsaved = engine::PreferenceStore::SaveProblem();
    std::string lines =
        unsaved.empty()
            ? std::string()
            : ProgressNotSavedText(unsaved, engine::PreferenceStore::FilePath().parent_path());
    for (const std::string& line :
         {engine::PreferenceStore::TakeNotice(), catalogue::SongData::TakeUnplayable(),
          engine::HostNotice::Take()}) {
        if (!line.empty())
            lines += (lines.empty() ? "" : "\n") + line;
    }
    if (!lines.empty())
        ShowNotice(lines, !unsaved.empty());
    if (engine::PreferenceStore::LastSave() == engine::PreferenceStore::SaveState::Saving) {
        if (saveWait_)
            StopRoutine(saveWait_);
        saveWait_ = StartRoutine(NoticeOnceSaved());
    }
}

engine::Routine TabsManager::NoticeOnceSaved() {
    while (engine::PreferenceStore::LastSave() == engine::PreferenceStore::SaveState::Saving)
        co_await engine::NextFrame();
    if (const std::string unsaved = engine::PreferenceStore::SaveProblem(); !unsaved.empty())
        ShowNotice(ProgressNotSavedText(unsaved, engine::PreferenceStore::FilePath().parent_path()),
                   true);
}

void TabsManager::ShowNotice(const std::string& line, bool stay) {
    presentation::AutoHideSceneObject* strip = notice.get();
    if (!strip) {
        engine::Log::Info("Song menu: {}", line);
        return;
    }
    if (engine::Text* text = noticeText.get())
        text->SetText(line);
    // Progress that is not being kept stays said while the player is on the menu; the rest goes.
    if (stay)
        strip->gameObject()->SetActive(true);
    else
        strip->ActiveObject(noticeSeconds);
}

// A load error wins over the empty-tab line and shows on whichever tab is selected. With neither,
// the label is cleared and switched off.
void TabsManager::ShowMessage(const catalogue::MenuTab& tab) {
    engine::Text* label = messageText.get();
    if (!label)
        return;
    const std::string& problem = catalogue::MenuLoadSong::loadError();
    if (!problem.empty())
        label->SetText("The song list cannot be read: " + problem);
    else if (tab.items.empty())
        label->SetText(kEmptyTabMessage);
    else
        label->SetText("");
    label->gameObject()->SetActive(!problem.empty() || tab.items.empty());
}

}  // namespace menu
