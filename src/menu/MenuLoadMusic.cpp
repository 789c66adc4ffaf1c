// The menu music's loop of the last song won.
#include "menu/MenuLoadMusic.h"

#include "catalogue/ScoreManager.h"
#include "play/SongPaths.h"

#include "platform/log.h"
#include "platform/resources.h"
#include "platform/time.h"

#include <string>

namespace menu {

GAME_REGISTER_COMPONENT(MenuLoadMusic);

MenuLoadMusic::~MenuLoadMusic() = default;

void MenuLoadMusic::Start() {
    catalogue::ScoreManager* store = catalogue::ScoreManager::manager.get();
    const std::string song =
        store ? store->justPlaySong() : std::string(catalogue::ScoreManager::kDefaultJustPlayed);
    audioClips[0] = engine::Resources::Load<engine::AudioClip>(play::SongPaths::Inst(song));
    audioClips[1] = engine::Resources::Load<engine::AudioClip>(play::SongPaths::Voices(song));
    if (!audioClips[0])
        engine::Log::Warning("The menu music {} cannot be loaded: the menu stays quiet",
                             play::SongPaths::Inst(song));
    PlayBoth();
}

void MenuLoadMusic::Update() {
    if (audioClips[0] && !isPlaying())
        PlayBoth();
}

bool MenuLoadMusic::isPlaying() const {
    const double length = audioClips[0] ? audioClips[0]->length() : 0.0;
    return engine::Time::timeAsDouble() - startTime < length;
}

void MenuLoadMusic::PlayBoth() {
    PlayOneShot(audioClips[0], 1.0f);
    PlayOneShot(audioClips[1], 1.0f);
}

void MenuLoadMusic::PlayOneShot(const std::shared_ptr<engine::AudioClip>& clip, float volume) {
    if (engine::AudioSource* source = audioSource.get(); source && clip)
        source->PlayOneShot(clip, volume);
    startTime = engine::Time::timeAsDouble();
}

}  // namespace menu
