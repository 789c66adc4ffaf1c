// The audio source component's lifecycle.
#include "platform/audio/AudioSource.h"

namespace engine {

void AudioSource::OnEnable() {
    if (playOnAwake && clip()) {
        Play();
    }
}

void AudioSource::OnDisable() {
    Stop();
}

}  // namespace engine
