// Three small components: Intro plays one of its sounds by index for the song-start intro;
// DontDestroy keeps one music object alive across scene changes; AudioSourceManger is the
// registered owner of the button click every menu and play-screen button plays.
#pragma once

#include "platform/audio.h"
#include "platform/fields.h"
#include "platform/scene.h"

#include <vector>

namespace presentation {

class Intro : public engine::Component {
  public:
    ~Intro() override;

    std::vector<engine::Asset<engine::AudioClip>> sounds;
    engine::Ref<engine::AudioSource> audioSource;

    template <class V>
    void fields(V& v) {
        v("sounds", sounds);
        v("audioSource", audioSource);
        v.Method("Play", &Intro::Play);
    }

    // Plays sounds[index] once over whatever the source plays.
    void Play(int index);
};

class DontDestroy : public engine::Component {
  public:
    ~DontDestroy() override;

    // The tag of the one music object.
    static constexpr const char* kTag = "music";

  protected:
    void Awake() override;
};

class AudioSourceManger : public engine::Component {
  public:
    ~AudioSourceManger() override;

    // The first live instance; a later one removes itself.
    static engine::FirstLiveInstance<AudioSourceManger> use;

    engine::Ref<engine::AudioSource> audioSource;
    engine::Asset<engine::AudioClip> buttonClip;

    template <class V>
    void fields(V& v) {
        v("audioSource", audioSource);
        v("buttonClip", buttonClip);
        v.Method("PlayButtonClip", &AudioSourceManger::PlayButtonClip);
    }

    void PlayButtonClip();

  protected:
    void Awake() override;
};

}  // namespace presentation
