// The audio source component: a scene object's sound, playing a clip and one-shots with
// volume and pitch, and reporting its time, output samples and spectrum.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioPlayback.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Component.h"
#include "platform/engine/Fields.h"

namespace engine {

class AudioSource : public Component, public AudioPlayback {
  public:
    // Plays the clip whenever the component becomes enabled and active.
    bool playOnAwake = false;
    // What content sets: the clip, volume and pitch the source starts with (code may change the
    // source's own afterwards).
    Asset<AudioClip> startClip;
    float startVolume = 1;
    float startPitch = 1;
    // Music (a song's stems, the menu's loop, the metronome) follows the player's music volume;
    // everything else their effects volume.
    bool music = false;

    template <class V>
    void fields(V& v) {
        v("clip", startClip);
        v("volume", startVolume);
        v("music", music);
        v("pitch", startPitch);
        v("playOnAwake", playOnAwake);
    }

    ~AudioSource() override;

  protected:
    void Awake() override;
    void OnEnable() override;
    // A disabled or destroyed source goes silent; its one-shots end with it.
    void OnDisable() override;
};

}  // namespace engine
