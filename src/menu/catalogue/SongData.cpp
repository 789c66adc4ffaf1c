// The process-wide selected song.
#include "menu/catalogue/SongData.h"

#include <utility>

namespace menu::catalogue {

std::shared_ptr<const MenuSong> SongData::song;

const std::shared_ptr<const MenuSong>& SongData::Song() {
    return song;
}

void SongData::SetSong(std::shared_ptr<const MenuSong> _song) {
    song = std::move(_song);
}

}  // namespace menu::catalogue
