// The page's sound output: the mixer renders into a Web Audio script node of the page's audio
// context, which mobile browsers start only after the first touch (the page resumes it then).
// The mixer runs as the context asks for blocks, so voice positions, and the song clock that
// reads them, follow the audio context's own clock. No backend header here.
#pragma once

#include "platform/audio/AudioDevice.h"

#include <vector>

namespace engine {

class WebAudioDevice final : public AudioDevice {
  public:
    ~WebAudioDevice() override;

    bool Open(const AudioSettings& wanted, RenderFunction render) override;
    void Close() override;
    void SetPaused(bool paused) override;
    int sampleRate() const override { return sampleRate_; }
    int bufferFrames() const override { return bufferFrames_; }
    bool isVirtual() const override { return false; }
    // The audio context's outputLatency, else its baseLatency (what the browser knows of the
    // way to the speaker).
    std::optional<LatencyReport> reportedLatency() const override;

    // For the page's script node: mixes `frames` frames (silence while paused) and returns them
    // interleaved.
    float* RenderBlock(int frames);

  private:
    RenderFunction render_;
    std::vector<float> block_;
    bool open_ = false;
    bool paused_ = true;
    int sampleRate_ = 0;
    int bufferFrames_ = 0;
};

}  // namespace engine
