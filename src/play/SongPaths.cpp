// The resource path rules for songs and characters.
#include "play/SongPaths.h"

namespace play::SongPaths {
namespace {
// Builds loader paths by gluing fixed folder names to the song or character name passed in.
// Nothing is inserted or checked, so each slash has to be in the pieces themselves.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts)
        out += p;
    return out;
}
}  // namespace

std::string_view ModeSuffix(SongDifficultMode mode) {
    switch (mode) {
        case SongDifficultMode::Easy:
            return "-easy";
        case SongDifficultMode::Normal:
            return "";
        default:
            return "-hard";
    }
}

// A bare cast, so the enum's values have to match the catalogue's numbers.
SongDifficultMode ModeFromDiff(int diff) {
    return static_cast<SongDifficultMode>(diff);
}

std::string Folder(std::string_view song) {
    return Join({"songs/", song});
}
std::string Inst(std::string_view song) {
    return Join({"songs/", song, "/Inst"});
}
std::string Voices(std::string_view song) {
    return Join({"songs/", song, "/Voices"});
}
std::string Chart(std::string_view song, SongDifficultMode mode) {
    return Join({"songs/", song, "/", song, ModeSuffix(mode), "_output"});
}
std::string Character(std::string_view character) {
    return Join({"chars/", character, "/", character});
}
std::string CharacterIcon(std::string_view character) {
    return Join({"chars/", character, "/icon"});
}
std::string Thumbnail(std::string_view character, std::string_view icon) {
    return Join({"chars/", character, "/", icon});
}

}  // namespace play::SongPaths
