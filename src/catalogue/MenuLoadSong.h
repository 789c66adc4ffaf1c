// The catalogue loader of the song menu: reads the catalogue file and derives the tabs the menu
// shows, the generated "HOT" and "NEW" tabs in front of the file's own. What it loads is kept in
// static fields, so the catalogue outlives the menu scene (the win panel's suggestions read it).
#pragma once

#include "catalogue/MenuAllTabs.h"

#include "platform/fields.h"
#include "platform/resources.h"
#include "platform/scene.h"

#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

class MenuLoadSong : public engine::Component {
  public:
    static MenuAllTabs allTabs;
    static MenuTab newTab;
    static MenuTab hotTab;

    // Parses the catalogue and replaces all the static fields. A file that is missing, is not
    // JSON or has no "tabs" leaves only the two empty generated tabs and the reason in
    // loadError(); entries that cannot be used are logged and left out (problems()).
    static void LoadSong(const engine::Asset<engine::TextAsset>& jsonFile);
    // The same from a text asset already at hand; `file` names it in the messages. Song folders
    // are looked for in the pack in use unless `songExists` is given.
    static void LoadSong(const engine::TextAsset* jsonFile, std::string_view file,
                         const SongFolderCheck& songExists = {});
    // The tabs the menu shows, in order: "HOT", "NEW", then the file's tabs.
    static const std::vector<MenuTab>& allMenuTabs();

    // Why the last load found no catalogue ("catalogue.json: is not JSON: line 1, column 1:
    // ..."), for the menu to show; empty when it was read.
    static const std::string& loadError();
    // One line per tab or entry the last load left out, each naming the file and the entry.
    static const std::vector<std::string>& problems();

    template <class V>
    void fields(V&) {}

  private:
    static std::vector<MenuTab> _allMenuTabs;
    static std::string loadError_;
    static std::vector<std::string> problems_;
};

}  // namespace catalogue
