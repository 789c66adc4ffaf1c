// Sounds started and stopped by animation events.
#include "presentation/SoundsAnimEvent.h"

#include "platform/log.h"

namespace presentation {

GAME_REGISTER_COMPONENT(SoundsAnimEvent);

SoundsAnimEvent::~SoundsAnimEvent() = default;

engine::AudioSource* SoundsAnimEvent::Source(int i, const char* what) const {
    // Content keeps the indexes in range; one that is not is reported, never read past the end.
    if (i < 0 || i >= static_cast<int>(audioSources.size())) {
        engine::Log::Warning("SoundsAnimEvent.{} on {}: no sound {} (of {})", what,
                             gameObject()->name, i, audioSources.size());
        return nullptr;
    }
    return audioSources[static_cast<size_t>(i)].get();
}

void SoundsAnimEvent::PlaySound(int i) {
    if (engine::AudioSource* s = Source(i, "PlaySound")) {
        s->Stop();
        s->Play();
    }
}

void SoundsAnimEvent::StopSound(int i) {
    if (engine::AudioSource* s = Source(i, "StopSound"))
        s->Stop();
}

}  // namespace presentation
