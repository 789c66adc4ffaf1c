// The master, music and effects volumes, read from the settings and handed to every playback.
#include "platform/audio/SoundVolumes.h"

#include "platform/audio/AudioPlayback.h"
#include "platform/engine/Settings.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

struct Volumes {
    float master = 1, music = 1, effects = 1;
};
Volumes& Current() {
    static Volumes v;
    return v;
}

float Unit(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}

}  // namespace

void SoundVolumes::Set(float master, float music, float effects) {
    Volumes& v = Current();
    const Volumes next{Unit(master), Unit(music), Unit(effects)};
    if (next.master == v.master && next.music == v.music && next.effects == v.effects)
        return;
    v = next;
    AudioPlayback::RefreshAllGains();
}

void SoundVolumes::ApplySettings() {
    Set(static_cast<float>(settings::masterVolume.Get()) / 100.0f,
        static_cast<float>(settings::musicVolume.Get()) / 100.0f,
        static_cast<float>(settings::effectsVolume.Get()) / 100.0f);
}

float SoundVolumes::Gain(SoundKind kind) {
    const Volumes& v = Current();
    return v.master * (kind == SoundKind::Music ? v.music : v.effects);
}

}  // namespace engine
