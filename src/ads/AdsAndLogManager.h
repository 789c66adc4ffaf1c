// The glue between the play flow, the ad manager and the telemetry log: at fixed points of a
// song (its start, its win or loss, a tap on a song cell) it requests the banner, preloads and
// shows interstitials, asks for rewarded videos with the song's number as the level, and times
// and reports each attempt at a song. The play screen reaches it through its hand-offs; the song
// menu calls it directly.
#pragma once

#include "catalogue/MenuSong.h"
#include "play/PlayHandoffs.h"
#include "platform/scene.h"

#include <functional>
#include <string>

namespace ads {

class AdsAndLogManager : public engine::Component {
  public:
    // The registered instance every caller uses; each scene's instance overwrites it.
    static inline engine::LatestInstance<AdsAndLogManager> use;

    // Registered before any play screen of the same scene starts its first song.
    int ExecutionOrder() const override { return -1000; }

    // A banner of the service's standard size at the bottom of the screen, straight from the
    // ad-mediation service.
    void ShowBanner();
    // Makes sure an interstitial is on its way when none is ready.
    void LoadAds();
    // An interstitial, when one is ready and interstitials are not removed; the song is not used.
    void ShowFullAds(const catalogue::MenuSong& song);
    // Why a rewarded video earned nothing: none could be shown (nor an interstitial in its
    // place), or the player closed it before its end.
    enum class RewardMissed { NoVideo, ClosedEarly };

    // A rewarded video with the song's number as its level, or an interstitial instead when no
    // video is available; onRewardedComplete runs when the video is watched to its end (or the
    // interstitial closes), and not at all when nothing can be shown; onMissed then says why,
    // so the player can be told.
    void ShowRewardAds(const std::string& whereShowAds, std::function<void()> onRewardedComplete,
                       const catalogue::MenuSong& song,
                       std::function<void(RewardMissed)> onMissed = nullptr);

    // Starts timing an attempt at a song (each start and retry), on scaled game time.
    void StartPlay();
    // Reports the attempt lost or won: its whole seconds since StartPlay and the song's number.
    void Fail(const catalogue::MenuSong& song);
    void Pass(const catalogue::MenuSong& song);

  protected:
    void Awake() override;

  private:
    // What the play screen's hand-offs do. Each instance registers one, and only the registered
    // instance's acts: a second copy in a scene must not report every song twice.
    class Handoff final : public play::PlayHandoff {
      public:
        explicit Handoff(AdsAndLogManager& owner) : owner_(owner) {}
        void SongStart(play::SceneProcess& screen) override;
        void HealthEmpty(play::SceneProcess& screen, const catalogue::MenuSong* song) override;
        void SongEnd(play::SceneProcess& screen, const catalogue::MenuSong* song) override;
        void Win(play::SceneProcess& screen, const catalogue::MenuSong* song) override;
        void Loss(play::SceneProcess& screen, const catalogue::MenuSong* song) override;

      private:
        AdsAndLogManager* Hooks() const;
        AdsAndLogManager& owner_;
    };

    void Report(const catalogue::MenuSong& song, bool passed, const std::string& where = {});

    // Seconds of scaled game time since start when the attempt began. Kept in double precision:
    // an hour into a session a float is a few milliseconds off, enough to report a 5 s
    // attempt as 4.
    double startTime = 0;
    Handoff handoff_{*this};
    play::PlayHandoffs::Registration registration_;
};

}  // namespace ads
