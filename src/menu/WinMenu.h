// The win panel's suggestions: up to seven songs that follow the song just won in catalogue
// order, as song cells that start the chosen song at once (a locked one after its video); its
// heading says so when the win could not be saved.
#pragma once

#include "catalogue/MenuSong.h"
#include "menu/MenuCell.h"
#include "play/MusicNote.h"
#include "play/WinSuggestions.h"

#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <string>
#include <vector>

namespace menu {

class WinMenu : public engine::Component, public play::WinSuggestions {
  public:
    ~WinMenu() override;

    // How many songs the panel suggests at most.
    static constexpr int kSuggestions = 7;

    // Scene settings.
    std::vector<engine::Ref<engine::GameObject>> cellTemplates;  // used in turn
    engine::Ref<engine::Transform> content;  // the list's content (cells go under the templates'
                                             // parent)
    // Shown instead of cells when no song follows (the catalogue's last song); may be unset.
    engine::Ref<engine::GameObject> emptyNote;
    // The list's heading; it also tells the player that progress is not being saved, or why a
    // locked suggestion's video did not start it, until the list is filled again. May be unset.
    engine::Ref<engine::Text> heading;

    // The cells shown now, in order.
    std::vector<engine::Ref<MenuCell>> ListCell;

    template <class V>
    void fields(V& v) {
        v("cellTemplates", cellTemplates);
        v("content", content);
        v("emptyNote", emptyNote);
        v("heading", heading);
    }

    void GenerateNextCells(const catalogue::MenuSong& currentSong) override;

  private:
    void ClearAllCell();
    static play::SongDifficultMode ConvertToDiff(int i);
    void selectedCell(const SongRef& song);
    void Tell(const std::string& line);
    // Waits for a save still under way and tells when it failed.
    engine::Routine TellOnceSaved();

    engine::RoutineHandle saveWait_;
    std::string headingText_;
    float headingSize_ = 0;
    bool headingKept_ = false;
};

}  // namespace menu
