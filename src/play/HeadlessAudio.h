// Audio sources for headless runs: each advances exactly with frame time from the start of
// every frame, as a virtual output device does, and makes no sound.
#pragma once

#include "play/AudioPort.h"

#include "platform/scene.h"

#include <memory>
#include <vector>

namespace play {

class VirtualAudioPort final : public AudioPort {
  public:
    void SetClip(ClipPtr clip) override;
    const ClipPtr& clip() const override { return clip_; }
    void Play() override;
    void Pause() override;
    void Stop() override;
    double time() const override { return time_; }
    bool isPlaying() const override { return state_ == State::Playing; }
    float pitch() const override { return pitch_; }
    void SetPitch(float pitch) override { pitch_ = pitch < 0 ? 0 : (pitch > 4 ? 4 : pitch); }
    float volume() const override { return volume_; }
    void SetVolume(float volume) override { volume_ = volume < 0 ? 0 : (volume > 1 ? 1 : volume); }

    // Plays `seconds` of output; a clip that reaches its end stops and rewinds.
    void Advance(double seconds);
    int playCount() const { return playCount_; }

  private:
    enum class State { Stopped, Playing, Paused };
    ClipPtr clip_;
    State state_ = State::Stopped;
    double time_ = 0;
    float pitch_ = 1;
    float volume_ = 1;
    int playCount_ = 0;
};

// Owns a set of virtual sources and advances them at the start of every frame of one engine.
class HeadlessAudio {
  public:
    HeadlessAudio(engine::Engine& engine, int sources);
    ~HeadlessAudio();
    HeadlessAudio(const HeadlessAudio&) = delete;
    HeadlessAudio& operator=(const HeadlessAudio&) = delete;

    VirtualAudioPort& source(int i) { return *ports_.at(static_cast<size_t>(i)); }

  private:
    engine::Engine& engine_;
    engine::Engine::HookId hook_ = 0;
    std::vector<std::unique_ptr<VirtualAudioPort>> ports_;
};

}  // namespace play
