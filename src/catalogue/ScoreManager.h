// The player's progress: stars of the latest win per song and difficulty, the songs unlocked for
// good, and the last song won, all in the preference store under the keys below and saved after
// every write, so a kill right after a win keeps it.
//
//   <song>_<diff>_star    integer, stars of the latest win (0: never won)
//   <song>_<diff>_score   integer, a score (kept in the store's interface; no screen writes it)
//   <song>_<diff>_unlock  integer, 1 = unlocked for good
//   justPlayed            string, folder of the song most recently won ("tamberlo" when none)
//
// A song is its folder and difficulty: two catalogue entries with the same pair share progress.
#pragma once

#include "catalogue/MenuSong.h"

#include "platform/fields.h"
#include "platform/scene.h"

#include <string>
#include <string_view>

namespace catalogue {

class ScoreManager : public engine::Component {
  public:
    // The first live instance; each scene that shows or writes progress holds one.
    static engine::FirstLiveInstance<ScoreManager> manager;

    // The song the menu music plays before any song was won.
    static constexpr std::string_view kDefaultJustPlayed = "tamberlo";

    int GetStars(const MenuSong& menuSong) const;
    // Stores the stars of this win as they are: a weaker win lowers them.
    void SetStar(const MenuSong& menuSong, int star);
    int GetScore(const MenuSong& menuSong) const;
    void SetScore(const MenuSong& menuSong, int score);
    // Free in the catalogue, or unlocked for good (the store's 1; any other value is locked).
    bool hasUnlock(const MenuSong& menuSong) const;
    void Unlock(const MenuSong& menuSong);
    void SetJustPlaySong(const MenuSong& menuSong);
    std::string justPlaySong() const;

    // "<song>_<diff>_<key>".
    static std::string SongKey(const MenuSong& menuSong, std::string_view key);

    template <class V>
    void fields(V&) {}

    // Before any other component of its scene wakes, so a menu or play screen building its first
    // cells or storing a result finds it.
    int ExecutionOrder() const override { return -900; }

  protected:
    void Awake() override;
};

}  // namespace catalogue
