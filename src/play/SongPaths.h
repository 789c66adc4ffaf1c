// Where a song's stems and charts and a character's template and pictures live among the game's
// resources: extension-less loader paths built by plain concatenation.
#pragma once

#include "play/MusicNote.h"

#include <string>
#include <string_view>

namespace play::SongPaths {

// "-easy", "" or "-hard"; any value other than Easy and Normal plays the hard chart.
std::string_view ModeSuffix(SongDifficultMode mode);
// The catalogue's difficulty number 0, 1, 2 as a mode.
SongDifficultMode ModeFromDiff(int diff);

// The song's folder: its stems and charts, the part of the pack that arrives with the song where
// the pack's files are fetched on demand (platform/content.h).
std::string Folder(std::string_view song);
std::string Inst(std::string_view song);
std::string Voices(std::string_view song);
std::string Chart(std::string_view song, SongDifficultMode mode);

std::string Character(std::string_view character);
std::string CharacterIcon(std::string_view character);
std::string Thumbnail(std::string_view character, std::string_view icon);

// The character of a song started by folder name alone.
inline constexpr std::string_view kDefaultCharacter = "dad";

}  // namespace play::SongPaths
