// The audio source component: a scene object's sound, playing a clip and one-shots with
// volume and pitch, and reporting its time, output samples and spectrum.
#pragma once

#include "platform/audio/AudioPlayback.h"
#include "platform/engine/Component.h"

namespace engine {

class AudioSource : public Component, public AudioPlayback {
  public:
    // Plays the clip whenever the component becomes enabled and active.
    bool playOnAwake = false;

  protected:
    void OnEnable() override;
    // A disabled or destroyed source goes silent; its one-shots end with it.
    void OnDisable() override;
};

}  // namespace engine
