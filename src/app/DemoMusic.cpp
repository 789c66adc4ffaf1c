// The demo's looping song.
#include "app/DemoMusic.h"

#include "play/SongPaths.h"

#include "platform/fields.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace app {

// Start puts two audio sources on the component's own object and loads their clips; Update alone
// begins playback, so the first start and every repeat take the same path.
GAME_REGISTER_COMPONENT(DemoMusic);

void DemoMusic::Start() {
    using engine::AudioClip;
    using engine::Resources;
    inst_ = gameObject()->AddComponent<engine::AudioSource>();
    voices_ = gameObject()->AddComponent<engine::AudioSource>();
    inst_->SetClip(Resources::Load<AudioClip>(play::SongPaths::Inst("tutorial")));
    voices_->SetClip(Resources::Load<AudioClip>(play::SongPaths::Voices("tutorial")));
    voices_->SetVolume(0.8f);
    if (inst_->clip())
        engine::Log::Info("Demo music: {:.1f} s of the tutorial song", inst_->clipLength());
}

void DemoMusic::Update() {
    // Without an instrumental clip nothing plays, the vocals included.
    if (!inst_ || !inst_->clip() || inst_->isPlaying())
        return;
    voices_->Stop();
    inst_->Play();
    voices_->Play();
}

}  // namespace app
