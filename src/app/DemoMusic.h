// The tutorial song under the demo: both stems start together and restart together when the
// instrumental ends, so the vocals never drift from it. Where the pack's files are fetched as they
// are wanted, the music starts once the tutorial's are here.
#pragma once

#include "platform/audio.h"
#include "platform/scene.h"

namespace app {

class DemoMusic : public engine::Component {
  protected:
    void Start() override;
    void Update() override;

  private:
    void LoadClips();

    bool waiting_ = false;
    engine::Ref<engine::AudioSource> inst_;
    engine::Ref<engine::AudioSource> voices_;
};

}  // namespace app
