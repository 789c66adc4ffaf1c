// The process-wide selected song.
#include "catalogue/SongData.h"

#include <utility>

namespace catalogue {

std::shared_ptr<const MenuSong> SongData::song;
std::string SongData::unplayable;

const std::shared_ptr<const MenuSong>& SongData::Song() {
    return song;
}

void SongData::SetSong(std::shared_ptr<const MenuSong> _song) {
    song = std::move(_song);
}

void SongData::SetUnplayable(std::string why) {
    unplayable = std::move(why);
}

std::string SongData::TakeUnplayable() {
    return std::exchange(unplayable, std::string());
}

}  // namespace catalogue
