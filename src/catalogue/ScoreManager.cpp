// The progress keys in the preference store.
#include "catalogue/ScoreManager.h"

#include "platform/log.h"
#include "platform/prefs.h"

#include <charconv>

namespace catalogue {

GAME_REGISTER_COMPONENT(ScoreManager);

engine::FirstLiveInstance<ScoreManager> ScoreManager::manager;

namespace {

void Save() {
    // The store logs what went wrong; the value stays in memory for the next save.
    engine::PreferenceStore::Save();
}

}  // namespace

void ScoreManager::Awake() {
    if (!manager.Register(this))
        engine::Log::Warning("A second ScoreManager on {}: the first one keeps the progress",
                             gameObject()->name);
}

std::string ScoreManager::SongKey(const MenuSong& menuSong, std::string_view key) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, menuSong.diff).ptr;
    std::string out;
    out.reserve(menuSong.song.size() + key.size() + 2 + static_cast<size_t>(end - digits));
    out += menuSong.song;
    out += '_';
    out.append(digits, end);
    out += '_';
    out += key;
    return out;
}

int ScoreManager::GetStars(const MenuSong& menuSong) const {
    return engine::PreferenceStore::GetInt(SongKey(menuSong, "star"), 0);
}

void ScoreManager::SetStar(const MenuSong& menuSong, int star) {
    engine::PreferenceStore::SetInt(SongKey(menuSong, "star"), star);
    Save();
}

int ScoreManager::GetScore(const MenuSong& menuSong) const {
    return engine::PreferenceStore::GetInt(SongKey(menuSong, "score"), 0);
}

void ScoreManager::SetScore(const MenuSong& menuSong, int score) {
    engine::PreferenceStore::SetInt(SongKey(menuSong, "score"), score);
    Save();
}

bool ScoreManager::hasUnlock(const MenuSong& menuSong) const {
    if (menuSong.unlock)
        return true;
    return engine::PreferenceStore::GetInt(SongKey(menuSong, "unlock"), 0) == 1;
}

void ScoreManager::Unlock(const MenuSong& menuSong) {
    engine::PreferenceStore::SetInt(SongKey(menuSong, "unlock"), 1);
    Save();
}

void ScoreManager::SetJustPlaySong(const MenuSong& menuSong) {
    engine::PreferenceStore::SetString("justPlayed", menuSong.song);
    Save();
}

std::string ScoreManager::justPlaySong() const {
    return engine::PreferenceStore::GetString("justPlayed", kDefaultJustPlayed);
}

}  // namespace catalogue
