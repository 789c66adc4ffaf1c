// The catalogue as the menus share it: the file's tabs of songs, the songs that follow a song,
// and the one reader that turns the catalogue's text into them.
#pragma once

#include "catalogue/MenuSong.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// One tab of the song menu: its label and its songs in display order. The songs are shared
// records: a generated tab and the selected song point at the same objects as the file's tabs.
struct MenuTab {
    std::string tab;
    std::vector<std::shared_ptr<const MenuSong>> items;
};

// The catalogue file: its own tabs in display order ("abc" is in the format and read by nothing).
struct MenuAllTabs {
    std::string abc;
    std::vector<MenuTab> tabs;

    // The up to `max` songs after the first listing of menuSong's folder at its difficulty, with
    // the file's tabs read as one sequence; none for a song the file does not list at that
    // difficulty, and none past the last song (no wrap-around).
    std::vector<std::shared_ptr<const MenuSong>> nextSong(const MenuSong& menuSong, int max) const;
};

// What reading a catalogue gave: the tabs it could use, the reason it could use none (empty when
// it could), and one line per entry it left out. Every line starts with the file's name.
struct CatalogueRead {
    MenuAllTabs tabs;
    std::string error;
    std::vector<std::string> problems;
};

// Whether the pack has the folder of songs/<song>.
using SongFolderCheck = std::function<bool(const std::string& song)>;

// True when songs/<song> is a folder of the content pack in use (and its name a plain one).
bool SongFolderInPack(const std::string& song);

// Reads a catalogue's text. `file` names it in every line. Text that is not JSON, or has no
// "tabs" list, gives no tabs and the reason; a tab or song that cannot be used (not a record, a
// field of the wrong type, a diff outside 0 to 2, a song folder the pack lacks) is left out with
// a line naming the tab and the entry, and the rest is kept. `songExists` is SongFolderInPack
// when not given.
CatalogueRead ReadCatalogue(std::string_view text, std::string_view file,
                            const SongFolderCheck& songExists = {});

}  // namespace catalogue
