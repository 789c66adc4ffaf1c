// Sounds that animation events start and stop by index (footsteps, a bite, a cheer).
#pragma once

#include "platform/audio.h"
#include "platform/fields.h"
#include "platform/scene.h"

#include <vector>

namespace presentation {

class SoundsAnimEvent : public engine::Component {
  public:
    ~SoundsAnimEvent() override;

    std::vector<engine::Ref<engine::AudioSource>> audioSources;

    template <class V>
    void fields(V& v) {
        v("audioSources", audioSources);
        v.Method("PlaySound", &SoundsAnimEvent::PlaySound);
        v.Method("StopSound", &SoundsAnimEvent::StopSound);
    }

    // Starts entry i from the beginning of its clip.
    void PlaySound(int i);
    void StopSound(int i);

  private:
    engine::AudioSource* Source(int i, const char* what) const;
};

}  // namespace presentation
