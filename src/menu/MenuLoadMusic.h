// The menu's music: the stems of the song most recently won ("tamberlo" before any win), the
// instrumental and the vocals started together and restarted together each time the
// instrumental's length has passed in scaled game time. Where the pack's files are fetched as they
// are wanted, the music starts once the song's files are here.
#pragma once

#include "platform/audio.h"
#include "platform/fields.h"
#include "platform/scene.h"

#include <array>
#include <memory>
#include <string>

namespace menu {

class MenuLoadMusic : public engine::Component {
  public:
    ~MenuLoadMusic() override;

    engine::Ref<engine::AudioSource> audioSource;

    template <class V>
    void fields(V& v) {
        v("audioSource", audioSource);
    }

    // True while less than the instrumental's length has passed since the stems last started.
    bool isPlaying() const;
    // The loaded stems: the instrumental, then the vocals (none when missing).
    const std::array<std::shared_ptr<engine::AudioClip>, 2>& clips() const { return audioClips; }

  protected:
    void Start() override;
    void Update() override;

  private:
    void LoadAndPlay();
    void PlayOneShot(const std::shared_ptr<engine::AudioClip>& clip, float volume);
    void PlayBoth();

    // Scaled game time at the last start, in seconds (double: a session of hours stays exact).
    double startTime = 0;
    std::array<std::shared_ptr<engine::AudioClip>, 2> audioClips;
    // The song whose files are still on their way; empty once loaded (or given up on).
    std::string waitingFor_;
};

}  // namespace menu
