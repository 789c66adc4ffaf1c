// The intro sounds, the one music object and the button click.
#include "presentation/Intro.h"

#include "platform/log.h"

namespace presentation {

GAME_REGISTER_COMPONENT(Intro);
GAME_REGISTER_COMPONENT(DontDestroy);
GAME_REGISTER_COMPONENT(AudioSourceManger);

Intro::~Intro() = default;
DontDestroy::~DontDestroy() = default;
AudioSourceManger::~AudioSourceManger() = default;

engine::FirstLiveInstance<AudioSourceManger> AudioSourceManger::use;

void Intro::Play(int index) {
    if (index < 0 || index >= static_cast<int>(sounds.size())) {
        engine::Log::Warning("Intro.Play on {}: no sound {} (of {})", gameObject()->name, index,
                             sounds.size());
        return;
    }
    engine::Asset<engine::AudioClip>& clip = sounds[static_cast<size_t>(index)];
    if (engine::AudioSource* s = audioSource.get(); s && clip.Resolve())
        s->PlayOneShot(clip.shared());
}

void DontDestroy::Awake() {
    // The copy a scene brings along each time it loads again goes; the first one stays.
    size_t live = 0;
    for (engine::GameObject* o : gameObject()->engine().FindGameObjectsWithTag(kTag))
        live += o->destroyScheduled() ? 0 : 1;
    if (live >= 2)
        engine::Destroy(gameObject());
    engine::DontDestroyOnLoad(gameObject());
}

void AudioSourceManger::Awake() {
    if (!use.Register(this)) {
        engine::Destroy(this);
        return;
    }
}

void AudioSourceManger::PlayButtonClip() {
    if (engine::AudioSource* s = audioSource.get(); s && buttonClip.Resolve())
        s->PlayOneShot(buttonClip.shared());
}

}  // namespace presentation
