// SDL2 audio output: float stereo at the device's own rate; SDL converts to whatever layout the
// hardware has.
#include "platform/audio/SdlAudioDevice.h"

#include "platform/log.h"

#include <SDL.h>

#include <cstring>

namespace engine {

SdlAudioDevice::~SdlAudioDevice() {
    Close();
}

bool SdlAudioDevice::Open(const AudioSettings& wanted, RenderFunction render) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning("Audio: cannot start SDL audio: {}", SDL_GetError());
        return false;
    }
    subsystem_ = true;
    render_ = std::move(render);
    SDL_AudioSpec want{};
    want.freq = wanted.sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(wanted.bufferFrames);
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec got{};
    // The mixer resamples anyway, so taking the hardware's rate and buffer size saves SDL a
    // second conversion and its latency.
    device_ = SDL_OpenAudioDevice(
        nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        Log::Warning("Audio: cannot open an output device: {}", SDL_GetError());
        Close();
        return false;
    }
    sampleRate_ = got.freq;
    bufferFrames_ = got.samples;
    Log::Info("Audio: {} Hz, {} frames per buffer, driver {}", sampleRate_, bufferFrames_,
              SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?");
    return true;
}

void SdlAudioDevice::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
    render_ = nullptr;
}

void SdlAudioDevice::SetPaused(bool paused) {
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }
}

void SdlAudioDevice::Callback(void* self, uint8_t* stream, int bytes) {
    auto* device = static_cast<SdlAudioDevice*>(self);
    int frames = bytes / int(2 * sizeof(float));
    if (device->render_) {
        device->render_(reinterpret_cast<float*>(stream), frames);
    } else {
        std::memset(stream, 0, size_t(bytes));
    }
}

}  // namespace engine
