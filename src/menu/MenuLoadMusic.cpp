// The menu music's loop of the last song won.
#include "menu/MenuLoadMusic.h"

#include "catalogue/ScoreManager.h"
#include "play/SongPaths.h"

#include "platform/content.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/time.h"

#include <string>
#include <utility>

namespace menu {

// Two clips of one song are loaded once and started together, and Update starts them again when
// the first clip's length has run out. The loop goes by startTime alone and does not ask the audio
// source whether it is still sounding.
GAME_REGISTER_COMPONENT(MenuLoadMusic);

MenuLoadMusic::~MenuLoadMusic() = default;

void MenuLoadMusic::Start() {
    catalogue::ScoreManager* store = catalogue::ScoreManager::manager.get();
    waitingFor_ =
        store ? store->justPlaySong() : std::string(catalogue::ScoreManager::kDefaultJustPlayed);
    if (engine::ContentOnDemand::Current().Want({play::SongPaths::Folder(waitingFor_)}).here())
        LoadAndPlay();
}

void MenuLoadMusic::LoadAndPlay() {
    const std::string song = std::exchange(waitingFor_, std::string());
    audioClips[0] = engine::Resources::Load<engine::AudioClip>(play::SongPaths::Inst(song));
    audioClips[1] = engine::Resources::Load<engine::AudioClip>(play::SongPaths::Voices(song));
    if (!audioClips[0])
        engine::Log::Warning("The menu music {} cannot be loaded: the menu stays quiet",
                             play::SongPaths::Inst(song));
    PlayBoth();
}

void MenuLoadMusic::Update() {
    if (!waitingFor_.empty()) {
        const engine::ContentState files =
            engine::ContentOnDemand::Current().StateOf({play::SongPaths::Folder(waitingFor_)});
        if (files.failed()) {
            engine::Log::Warning(
                "The menu music of {} cannot be fetched ({}): the menu stays quiet", waitingFor_,
                files.problem);
            waitingFor_.clear();
        } else if (files.here()) {
            LoadAndPlay();
        }
        return;
    }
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
    // Set even when nothing could be played, so a missing source is tried once a length, not each
    // frame.
    startTime = engine::Time::timeAsDouble();
}

}  // namespace menu
