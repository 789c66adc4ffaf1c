// The real output device through SDL2's audio callback. SDL stays inside the .cpp.
#pragma once

#include "platform/audio/AudioDevice.h"

#include <cstdint>

namespace engine {

class SdlAudioDevice final : public AudioDevice {
  public:
    ~SdlAudioDevice() override;

    bool Open(const AudioSettings& wanted, RenderFunction render) override;
    void Close() override;
    void SetPaused(bool paused) override;
    int sampleRate() const override { return sampleRate_; }
    int bufferFrames() const override { return bufferFrames_; }
    bool isVirtual() const override { return false; }

  private:
    static void Callback(void* self, uint8_t* stream, int bytes);

    RenderFunction render_;
    uint32_t device_ = 0;
    bool subsystem_ = false;
    int sampleRate_ = 0;
    int bufferFrames_ = 0;
};

}  // namespace engine
