// One song of the catalogue: how the menu shows it, which song and character folders it plays,
// its difficulty, its badge and whether it is free from the first launch.
#pragma once

#include <string>

namespace catalogue {

struct MenuSong {
    int songId = 0;         // the level number telemetry reports for this song
    std::string name;       // first text line of the song cell
    std::string week;       // second text line of the song cell
    std::string icon;       // thumbnail sprite name inside the character's folder
    std::string song;       // song folder: stems and charts; with diff, the progress key
    std::string character;  // opponent character folder, also holding the thumbnail
    int diff = 0;           // 0 easy, 1 normal, 2 hard
    int hot = 0;            // 0 plain, 1 hot, 2 new; anything else shows the new badge only
    bool unlock = false;    // playable without a rewarded ad from the first launch

    template <class V>
    void fields(V& v) {
        v("songId", songId);
        v("name", name);
        v("week", week);
        v("icon", icon);
        v("song", song);
        v("character", character);
        v("diff", diff);
        v("hot", hot);
        v("unlock", unlock);
    }
};

}  // namespace catalogue
