// Audio as game code sees it: clips, sources (play, pause, stop, one-shots, time, pitch,
// volume, output samples and spectrum), the player's volumes, and the output sample rate.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioPlayback.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SoundVolumes.h"
#include "platform/audio/Spectrum.h"

namespace engine {

// Whether sources can play slower or faster with the pitch kept (time-stretched): the practice
// rates need it. The browser build has no time-stretcher.
inline constexpr bool AudioCanStretchTime() {
#if defined(__EMSCRIPTEN__)
    return false;
#else
    return true;
#endif
}

// The rate the mixer plays at, in Hz; the default rate before an audio system exists.
inline int AudioOutputSampleRate() {
    AudioSystem* system = AudioSystem::current();
    return system ? system->outputSampleRate() : AudioSettings{}.sampleRate;
}

// What the running audio system's output reports as its latency; none without an audio system
// or where the platform reports nothing.
inline std::optional<LatencyReport> AudioReportedLatency() {
    AudioSystem* system = AudioSystem::current();
    return system ? system->reportedLatency() : std::nullopt;
}

}  // namespace engine
