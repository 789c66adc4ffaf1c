// What an audio source does, without the component around it: a main clip with play, pause,
// stop and seek, overlapping one-shots, volume and pitch for all of them, and the output samples
// and spectrum of everything it plays. Main thread only.
#pragma once

#include "platform/audio/AudioSystem.h"
#include "platform/audio/SoundVolumes.h"
#include "platform/audio/Spectrum.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class AudioClip;

class AudioPlayback {
  public:
    AudioPlayback();
    ~AudioPlayback();
    AudioPlayback(const AudioPlayback&) = delete;
    AudioPlayback& operator=(const AudioPlayback&) = delete;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A new clip stops the old one (one-shots go on) and starts from 0 at the next Play.
    void SetClip(std::shared_ptr<AudioClip> clip);

    // Starts the clip from the time set while stopped (0 by default); restarts it from 0 when it
    // is playing; resumes it, and paused one-shots, when it is paused.
    void Play();
    // Pauses the clip and the one-shots; Play or UnPause continues where they were.
    void Pause();
    void UnPause();
    // Stops the clip and the one-shots; time goes back to 0.
    void Stop();
    // Plays `clip` once over whatever plays, at volume × volumeScale; it does not change clip(),
    // time() or the main clip's state. Stop ends it; Pause holds it.
    void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);

    // Seconds into the clip that the mixer has consumed (not what was scheduled); while stopped,
    // where Play will start.
    double time() const;
    void SetTime(double seconds);
    // Length of the clip in seconds, 0 without one.
    double clipLength() const;
    // True while the clip or a one-shot plays (paused ones do not count).
    bool isPlaying() const;

    // Playback speed and pitch together, resampled: 2 plays an octave higher in half the time.
    // Clamped to 0..4.
    float pitch() const { return pitch_; }
    void SetPitch(float pitch);
    // Playback speed with the pitch kept (time-stretched): 0.75 plays at three quarters of the
    // speed in the same key. 1 (the default) plays the clip untouched. Clamped to 0.25..4; the
    // main clip only (one-shots play at their speed). time() reports the clip's position as heard.
    float tempo() const { return tempo_; }
    void SetTempo(float tempo);
    // 0..1; changes glide over about a millisecond so muting does not click. What is heard is
    // also scaled by the player's volume for the playback's kind (SoundVolumes).
    float volume() const { return volume_; }
    void SetVolume(float volume);
    // Music or an effect (the default): which of the player's volumes it follows.
    SoundKind kind() const { return kind_; }
    void SetKind(SoundKind kind);
    // Every playback sends its gains again (the player's volumes changed). Main thread.
    static void RefreshAllGains();

    // The most recent output of this source, oldest first, for channel 0 (left) or 1 (right):
    // volume and pitch applied, before the final mix. Silence when nothing plays.
    void GetOutputData(std::span<float> samples, int channel);
    // Magnitudes of bins.size() bands from 0 to half the output sample rate, from the most
    // recent 2 × bins.size() output samples. The bin count must be a power of two, 64 to 1024.
    void GetSpectrumData(std::span<float> bins, int channel, FFTWindow window);

  private:
    enum class State { Stopped, Playing, Paused };
    struct OneShot {
        AudioSystem::Voice voice;
        float volumeScale = 1.0f;
        bool paused = false;
    };

    AudioSystem* System() const;
    void Refresh() const;
    int Bus(AudioSystem& system);
    void StartMain(AudioSystem& system, int64_t frame, bool paused);
    float Gain() const { return volume_ * SoundVolumes::Gain(kind_); }
    void SendGains();

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.0f;
    SoundKind kind_ = SoundKind::Effects;
    float pitch_ = 1.0f;
    float tempo_ = 1.0f;
    mutable AudioSystem* system_ = nullptr;
    mutable uint64_t systemSerial_ = 0;
    mutable AudioSystem::Voice main_;
    mutable State state_ = State::Stopped;
    mutable int64_t stoppedFrame_ = 0;
    mutable std::vector<OneShot> oneShots_;
    mutable int bus_ = -1;
    std::unique_ptr<Spectrum> spectrum_;
    std::vector<float> history_;
    bool warnedChannel_ = false;
    bool warnedBins_ = false;
};

}  // namespace engine
