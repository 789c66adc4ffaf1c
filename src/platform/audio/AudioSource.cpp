// The audio source component's lifecycle and its registration for scene files.
#include "platform/audio/AudioSource.h"

#include "platform/engine/ComponentRegistry.h"

namespace engine {

GAME_REGISTER_COMPONENT(AudioSource);

AudioSource::~AudioSource() = default;

void AudioSource::Awake() {
    // Code that set a clip or a level before the source woke keeps it.
    if (!clip() && startClip.Resolve())
        SetClip(startClip.shared());
    if (startVolume != 1)
        SetVolume(startVolume);
    if (startPitch != 1)
        SetPitch(startPitch);
    if (music)
        SetKind(SoundKind::Music);
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip()) {
        Play();
    }
}

void AudioSource::OnDisable() {
    Stop();
}

}  // namespace engine
