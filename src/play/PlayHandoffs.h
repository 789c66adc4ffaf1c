// Where the play screen hands over to the rest of the game: the moments of a song at which the
// result steps, the progress store and the ad hooks act, as calls that those parts fill in. The
// play screen names none of them; each registers a PlayHandoff, and until one is registered
// every moment passes without effect.
//
// Over one song, in order: SongStart; then either SongEnd, WinSteps, (the win panel shows), Win;
// or HealthEmpty, (the death sequence), (the loss panel shows), Loss. A retry starts over at
// SongStart.
#pragma once

#include "catalogue/MenuSong.h"

#include <memory>
#include <string>
#include <vector>

namespace play {

class SceneProcess;

class PlayHandoff {
  public:
    virtual ~PlayHandoff() = default;

    // A song is starting (scene start and each retry), before its resources are read.
    virtual void SongStart(SceneProcess& /*screen*/) {}
    // A miss emptied the health bar, before the death sequence starts; once per song.
    virtual void HealthEmpty(SceneProcess& /*screen*/, const catalogue::MenuSong* /*song*/) {}
    // The music ended, before the win state is entered.
    virtual void SongEnd(SceneProcess& /*screen*/, const catalogue::MenuSong* /*song*/) {}
    // The win state is being entered: the score is on the win panel and the win's stars are
    // stored (the screen's own win steps); the star icons, the next-song suggestions and the
    // panels follow.
    virtual void WinSteps(SceneProcess& /*screen*/, const catalogue::MenuSong* /*song*/,
                          int /*stars*/) {}
    // The win panel is showing.
    virtual void Win(SceneProcess& /*screen*/, const catalogue::MenuSong* /*song*/) {}
    // The loss panel is showing.
    virtual void Loss(SceneProcess& /*screen*/, const catalogue::MenuSong* /*song*/) {}

    // Not one of the song's moments: the song cannot be played (a stem, the chart or the
    // character is missing or unreadable). `message` names the file; the screen has logged it.
    virtual void SongUnavailable(SceneProcess& /*screen*/, const std::string& /*message*/) {}
    // The screen's state changed (the panels of GameState), for tools that follow a song.
    virtual void StateChanged(SceneProcess& /*screen*/, int /*state*/) {}
};

// The registered hand-offs, called in the order they registered.
class PlayHandoffs {
  public:
    // Keeps a hand-off registered for as long as it lives.
    class Registration {
      public:
        Registration() = default;
        explicit Registration(PlayHandoff* handoff);
        ~Registration();
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

      private:
        PlayHandoff* handoff_ = nullptr;
    };

    // The hand-off must outlive the registration (a member of the object registering it).
    [[nodiscard]] static Registration Add(PlayHandoff* handoff);

    // Calls `call` on every registered hand-off. One that registers or leaves during the round
    // takes part from the next round on.
    template <class F>
    static void Each(F&& call) {
        std::vector<PlayHandoff*>& round = Round();
        const size_t first = round.size();
        round.insert(round.end(), List().begin(), List().end());
        for (size_t i = first; i < round.size(); ++i) {
            if (Registered(round[i]))
                call(*round[i]);
        }
        round.resize(first);
    }

  private:
    static std::vector<PlayHandoff*>& List();
    static std::vector<PlayHandoff*>& Round();
    static bool Registered(const PlayHandoff* handoff);
    static void Remove(PlayHandoff* handoff);
};

}  // namespace play
