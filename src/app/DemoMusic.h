// The tutorial song under the demo: both stems start together and restart together when the
// instrumental ends, so the vocals never drift from it.
#pragma once

#include "platform/audio.h"
#include "platform/scene.h"

namespace app {

class DemoMusic : public engine::Component {
  protected:
    void Start() override;
    void Update() override;

  private:
    engine::Ref<engine::AudioSource> inst_;
    engine::Ref<engine::AudioSource> voices_;
};

}  // namespace app
