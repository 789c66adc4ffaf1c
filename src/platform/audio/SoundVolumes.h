// The player's three volumes: the master, and the music and the effects under it. Every sound
// that plays is one kind or the other, and a change is heard at once on what already plays.
#pragma once

#include <cstdint>

namespace engine {

enum class SoundKind : uint8_t { Effects, Music };

namespace SoundVolumes {
// Each from 0 (silent) to 1 (as mixed); playing sounds follow within a millisecond.
void Set(float master, float music, float effects);
// The settings masterVolume, musicVolume and effectsVolume (percent), set as above.
void ApplySettings();
// What a sound of `kind` is multiplied by: the master times the kind's own.
float Gain(SoundKind kind);
}  // namespace SoundVolumes

}  // namespace engine
