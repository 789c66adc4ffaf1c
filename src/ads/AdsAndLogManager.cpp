// The play-flow hooks: the banner, the interstitials and rewarded videos, and the attempt timer.
#include "ads/AdsAndLogManager.h"

#include "ads/AdMediationManager.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/services.h"
#include "platform/time.h"
#include "play/Practice.h"
#include "play/SceneProcess.h"
#include "telemetry/LogManager.h"

namespace ads {

GAME_REGISTER_COMPONENT(AdsAndLogManager);

void AdsAndLogManager::Awake() {
    use.Register(this);
    registration_ = play::PlayHandoffs::Add(&handoff_);
    ShowBanner();
}

void AdsAndLogManager::ShowBanner() {
    services::adMediation().LoadBanner(services::BannerSize::Banner,
                                       services::BannerPosition::Bottom);
}

void AdsAndLogManager::LoadAds() {
    AdMediationManager* manager = AdMediationManager::Instance();
    if (manager && !manager->IsInterstitialAdsAvailable())
        manager->LoadFullAds();
}

void AdsAndLogManager::ShowFullAds(const catalogue::MenuSong&) {
    if (AdMediationManager* manager = AdMediationManager::Instance())
        manager->ShowInterstitialAd(nullptr, nullptr, "", 0);
}

void AdsAndLogManager::ShowRewardAds(const std::string& whereShowAds,
                                     std::function<void()> onRewardedComplete,
                                     const catalogue::MenuSong& song,
                                     std::function<void(RewardMissed)> onMissed) {
    AdMediationManager* manager = AdMediationManager::Instance();
    if (!manager) {
        if (onMissed)
            onMissed(RewardMissed::NoVideo);
        return;
    }
    AdMediationManager::ResultCallback result;
    AdMediationManager::Callback early;
    if (onMissed) {
        result = [onMissed](ShowAdsResult r) {
            if (r != ShowAdsResult::Success)
                onMissed(RewardMissed::NoVideo);
        };
        early = [onMissed] { onMissed(RewardMissed::ClosedEarly); };
    }
    manager->ShowRewardedAds(std::move(onRewardedComplete), std::move(result), whereShowAds,
                             song.songId, true, std::move(early));
}

void AdsAndLogManager::StartPlay() {
    startTime = engine::Time::timeAsDouble();
}

void AdsAndLogManager::Fail(const catalogue::MenuSong& song) {
    Report(song, false);
}

void AdsAndLogManager::Pass(const catalogue::MenuSong& song) {
    Report(song, true);
}

void AdsAndLogManager::Report(const catalogue::MenuSong& song, bool passed,
                              const std::string& where) {
    // Whole seconds, cut toward zero: 12.9 s is 12.
    const auto duration = static_cast<int32_t>(engine::Time::timeAsDouble() - startTime);
    // Every song is reported at the normal difficulty, whatever it was played at.
    telemetry::LogManager::LogLevel(song.songId, telemetry::LevelDifficulty::Normal, duration,
                                    passed ? telemetry::PassLevelStatus::Pass
                                           : telemetry::PassLevelStatus::Fail,
                                    where);
}

// --- The play screen's hand-offs --------------------------------------------------------------

namespace {

// A play screen with no selected song (a tool playing a bare chart) has nothing to report.
// A practice run's level record says so in its `where`; a song played for real leaves it empty.
std::string WhereOf(const play::SceneProcess& screen) {
    return screen.practice() ? std::string(play::Practice::kWhere) : std::string();
}

bool HasSong(const catalogue::MenuSong* song, const char* what) {
    if (!song)
        engine::Log::Warning("The play screen has no selected song: its {} is not reported", what);
    return song != nullptr;
}

}  // namespace

AdsAndLogManager* AdsAndLogManager::Handoff::Hooks() const {
    return use == &owner_ ? &owner_ : nullptr;
}

// A replay played back is no attempt: no level record, no interstitial.
void AdsAndLogManager::Handoff::SongStart(play::SceneProcess& screen) {
    if (AdsAndLogManager* hooks = Hooks(); hooks && !screen.replaying()) {
        hooks->LoadAds();
        hooks->StartPlay();
    }
}

void AdsAndLogManager::Handoff::HealthEmpty(play::SceneProcess& screen,
                                            const catalogue::MenuSong* song) {
    if (AdsAndLogManager* hooks = Hooks(); hooks && !screen.replaying() && HasSong(song, "loss"))
        hooks->Report(*song, false, WhereOf(screen));
}

void AdsAndLogManager::Handoff::SongEnd(play::SceneProcess& screen,
                                        const catalogue::MenuSong* song) {
    if (AdsAndLogManager* hooks = Hooks(); hooks && !screen.replaying() && HasSong(song, "win"))
        hooks->Report(*song, true, WhereOf(screen));
}

void AdsAndLogManager::Handoff::Win(play::SceneProcess& screen,
                                    const catalogue::MenuSong* song) {
    // A practice run shows no interstitial, nor does a replay.
    if (AdsAndLogManager* hooks = Hooks(); hooks && !screen.practice() && !screen.replaying())
        hooks->ShowFullAds(song ? *song : catalogue::MenuSong{});
}

void AdsAndLogManager::Handoff::Loss(play::SceneProcess& screen,
                                     const catalogue::MenuSong* song) {
    if (AdsAndLogManager* hooks = Hooks(); hooks && !screen.practice() && !screen.replaying())
        hooks->ShowFullAds(song ? *song : catalogue::MenuSong{});
}

}  // namespace ads
