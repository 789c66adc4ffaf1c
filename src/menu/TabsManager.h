// The song menu: reads the catalogue when the menu scene loads, builds one tab button per tab
// ("HOT", "NEW", then the catalogue's own) and, one frame later, the cells of the first tab.
// Selecting a tab tints the buttons and swaps the list's cells; cells come from the object pool
// by their template, so switching tabs reuses them. A confirmed tap on a cell selects its song
// and loads the play scene.
#pragma once

#include "catalogue/MenuAllTabs.h"
#include "catalogue/MenuLoadSong.h"
#include "menu/MenuCell.h"
#include "menu/Tabs.h"
#include "presentation/AutoHideSceneObject.h"

#include "platform/fields.h"
#include "platform/resources.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace menu {

class TabsManager : public engine::Component {
  public:
    // The scene the menu starts a song in.
    // What the list says when the tab shown has no songs.
    static constexpr const char* kEmptyTabMessage = "No songs in this tab yet";
    // What the notice strip says, ahead of where and why, while the progress cannot be saved.
    static constexpr const char* kProgressNotSavedMessage = "Your progress is not being saved";
    // The strip's line for the store's last failed save ("Preference store: saving ... failed at
    // ... (Permission denied)") in the data folder `folder`.
    static std::string ProgressNotSavedText(std::string_view saveProblem,
                                            const std::filesystem::path& folder);

    ~TabsManager() override;

    // Scene settings.
    engine::Asset<engine::TextAsset> jsonFile;               // the catalogue
    std::vector<engine::Ref<engine::GameObject>> templates;  // tab buttons, used in turn
    engine::Ref<catalogue::MenuLoadSong> loadSong;
    std::vector<engine::Color> tabColors;                        // selected, not selected
    std::vector<engine::Ref<engine::GameObject>> cellTemplates;  // cells, used in turn; pool keys
    // The list's content; put back at its top when another tab is shown.
    engine::Ref<engine::GameObject> content;
    // Says why the list is empty: the catalogue's problem, or an empty tab. Optional.
    engine::Ref<engine::Text> messageText;
    // A strip that tells the player, for a few seconds, why the song just picked could not be
    // played, why a locked song's video did not start it, or that saved progress was damaged and
    // recovered or lost; and, for as long as the menu shows, that progress is not being saved.
    // Optional.
    engine::Ref<presentation::AutoHideSceneObject> notice;
    engine::Ref<engine::Text> noticeText;
    float noticeSeconds = 6.0f;

    template <class V>
    void fields(V& v) {
        v("jsonFile", jsonFile);
        v("templates", templates);
        v("loadSong", loadSong);
        v("tabColors", tabColors);
        v("cellTemplates", cellTemplates);
        v("content", content);
        v("messageText", messageText);
        v("notice", notice);
        v("noticeText", noticeText);
        v("noticeSeconds", noticeSeconds);
    }

    // What the menu shows, for the app's headless run, tools and tests.
    const std::vector<engine::Ref<Tabs>>& tabButtons() const { return ListTab; }
    const std::vector<engine::Ref<MenuCell>>& cells() const { return ListCell; }
    // The tab whose cells are shown; -1 before the first is selected.
    int shownTab() const { return shownTab_; }
    // Shows `line` in the notice strip for noticeSeconds, or for as long as the menu shows when
    // `stay` (in the log when the scene has none).
    void ShowNotice(const std::string& line, bool stay = false);

  protected:
    void Awake() override;

  private:
    void GenerateTab();
    engine::Routine startSelecteDefautTab();
    void selectedTab(int index);
    void GenerateCell(const catalogue::MenuTab& tab, int tabIndex);
    void ClearAllCell();
    void selectedCell(const SongRef& song);
    void ShowMessage(const catalogue::MenuTab& tab);
    void ShowReturnNotice();
    // A save still under way when the menu opened: the notice tells once it failed.
    engine::Routine NoticeOnceSaved();
    engine::RoutineHandle saveWait_;

    std::vector<engine::Ref<Tabs>> ListTab;
    std::vector<engine::Ref<MenuCell>> ListCell;
    int shownTab_ = -1;
};

}  // namespace menu
