// An audio source's playback state on the main thread, kept in step with the mixer's voices.
#include "platform/audio/AudioPlayback.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/Mixer.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Every live playback, for the player's volumes to reach; main thread only.
std::vector<AudioPlayback*>& Live() {
    static std::vector<AudioPlayback*> live;
    return live;
}

}  // namespace

AudioPlayback::AudioPlayback() {
    Live().push_back(this);
}

void AudioPlayback::RefreshAllGains() {
    for (AudioPlayback* p : Live())
        p->SendGains();
}

AudioPlayback::~AudioPlayback() {
    std::erase(Live(), this);
    if (AudioSystem* system = System()) {
        system->Stop(main_);
        for (const OneShot& shot : oneShots_) {
            system->Stop(shot.voice);
        }
        system->ReleaseBus(bus_);
    }
}

AudioSystem* AudioPlayback::System() const {
    AudioSystem* system = AudioSystem::current();
    // The pointer alone is not enough, since a new system may be allocated at the old one's
    // address; the serial tells them apart.
    if (system != system_ || (system && system->serial() != systemSerial_)) {
        // The voices and the bus belonged to a system that is gone.
        system_ = system;
        systemSerial_ = system ? system->serial() : 0;
        main_ = {};
        // A position set while stopped is kept, so a SetTime made before any system exists still
        // counts at the first Play.
        if (state_ != State::Stopped) {
            state_ = State::Stopped;
            stoppedFrame_ = 0;
        }
        oneShots_.clear();
        bus_ = -1;
    }
    return system;
}

void AudioPlayback::Refresh() const {
    AudioSystem* system = System();
    if (!system) {
        return;
    }
    // A voice the mixer has not picked up yet reports Starting, not Gone, so a clip started a
    // moment ago is not taken for finished.
    if (state_ != State::Stopped &&
        system->Query(main_).state == AudioSystem::VoiceInfo::State::Gone) {
        // Played to the end: a finished clip reads as stopped at 0.
        state_ = State::Stopped;
        main_ = {};
        stoppedFrame_ = 0;
    }
    std::erase_if(oneShots_, [system](const OneShot& shot) {
        return system->Query(shot.voice).state == AudioSystem::VoiceInfo::State::Gone;
    });
}

// The bus is taken at the first sound and then shared by the main clip and the one-shots. When
// none is free the result is -1: the sound still starts, and the next one tries again.
int AudioPlayback::Bus(AudioSystem& system) {
    if (bus_ < 0) {
        bus_ = system.AcquireBus();
    }
    return bus_;
}

void AudioPlayback::StartMain(AudioSystem& system, int64_t frame, bool paused) {
    main_ = system.Start(clip_, frame, Gain(), pitch_, Bus(system), paused);
    if (tempo_ != 1.0f)
        system.SetTempo(main_, tempo_);
    state_ = !main_ ? State::Stopped : paused ? State::Paused : State::Playing;
    stoppedFrame_ = 0;
}

void AudioPlayback::SetClip(std::shared_ptr<AudioClip> clip) {
    // Setting the same clip again leaves it playing undisturbed.
    if (clip == clip_) {
        return;
    }
    if (AudioSystem* system = System()) {
        system->Stop(main_);
    }
    main_ = {};
    state_ = State::Stopped;
    stoppedFrame_ = 0;
    clip_ = std::move(clip);
}

void AudioPlayback::Play() {
    AudioSystem* system = System();
    if (!system) {
        return;
    }
    // Without this a clip that had just ended would still count as playing or paused, and a paused
    // one would be resumed on a dead voice.
    Refresh();
    for (OneShot& shot : oneShots_) {
        if (shot.paused) {
            system->SetPaused(shot.voice, false);
            shot.paused = false;
        }
    }
    // Checked only after the one-shots were resumed, because they play without a main clip too.
    if (!clip_) {
        return;
    }
    switch (state_) {
        case State::Paused:
            system->SetPaused(main_, false);
            state_ = State::Playing;
            break;
        case State::Playing:
            system->Stop(main_);
            StartMain(*system, 0, false);
            break;
        case State::Stopped:
            StartMain(*system, stoppedFrame_, false);
            break;
    }
}

void AudioPlayback::Pause() {
    AudioSystem* system = System();
    if (!system) {
        return;
    }
    Refresh();
    if (state_ == State::Playing) {
        system->SetPaused(main_, true);
        state_ = State::Paused;
    }
    for (OneShot& shot : oneShots_) {
        if (!shot.paused) {
            system->SetPaused(shot.voice, true);
            shot.paused = true;
        }
    }
}

void AudioPlayback::UnPause() {
    AudioSystem* system = System();
    if (!system) {
        return;
    }
    Refresh();
    if (state_ == State::Paused) {
        system->SetPaused(main_, false);
        state_ = State::Playing;
    }
    for (OneShot& shot : oneShots_) {
        if (shot.paused) {
            system->SetPaused(shot.voice, false);
            shot.paused = false;
        }
    }
}

void AudioPlayback::Stop() {
    if (AudioSystem* system = System()) {
        system->Stop(main_);
        for (const OneShot& shot : oneShots_) {
            system->Stop(shot.voice);
        }
    }
    // Done even without a system, so the time set while stopped goes back to 0 as well.
    oneShots_.clear();
    main_ = {};
    state_ = State::Stopped;
    stoppedFrame_ = 0;
}

void AudioPlayback::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
    if (!clip) {
        Log::Warning("PlayOneShot was called with no clip");
        return;
    }
    AudioSystem* system = System();
    if (!system) {
        return;
    }
    Refresh();
    if (!std::isfinite(volumeScale)) {
        volumeScale = 1.0f;
    }
    volumeScale = std::clamp(volumeScale, 0.0f, 16.0f);
    AudioSystem::Voice voice =
        system->Start(clip, 0, Gain() * volumeScale, pitch_, Bus(*system), false);
    if (voice) {
        oneShots_.push_back({voice, volumeScale, false});
    }
}

double AudioPlayback::time() const {
    if (!clip_ || clip_->frequency() <= 0) {
        return 0.0;
    }
    // Refresh also brings system_ up to date, which is why it can be used directly below.
    Refresh();
    double frames = double(stoppedFrame_);
    if (state_ != State::Stopped && system_) {
        frames = system_->Query(main_).position;
    }
    frames = std::clamp(frames, 0.0, double(clip_->samples()));
    // Frame 72000 of a 48000 Hz clip reads as 1.5 seconds.
    return frames / double(clip_->frequency());
}

void AudioPlayback::SetTime(double seconds) {
    if (!clip_ || !std::isfinite(seconds)) {
        return;
    }
    AudioSystem* system = System();
    Refresh();
    // 1.5 seconds into a 44100 Hz clip is frame 66150. The second clamp keeps rounding of the
    // length from passing the last frame.
    int64_t frame =
        int64_t(std::floor(std::clamp(seconds, 0.0, clip_->length()) * double(clip_->frequency())));
    frame = std::clamp<int64_t>(frame, 0, clip_->samples());
    if (state_ == State::Stopped || !system) {
        // Nothing is sent to the mixer; the next Play starts from this frame.
        stoppedFrame_ = frame;
        return;
    }
    // A fresh voice from the new place: a streamed clip needs a new ring anyway, and the time
    // read back reports the new place at once instead of after the mixer's next block.
    bool paused = state_ == State::Paused;
    system->Stop(main_);
    StartMain(*system, frame, paused);
}

double AudioPlayback::clipLength() const {
    return clip_ ? clip_->length() : 0.0;
}

bool AudioPlayback::isPlaying() const {
    Refresh();
    if (state_ == State::Playing) {
        return true;
    }
    return std::any_of(oneShots_.begin(), oneShots_.end(),
                       [](const OneShot& shot) { return !shot.paused; });
}

void AudioPlayback::SetPitch(float pitch) {
    if (!std::isfinite(pitch)) {
        return;
    }
    pitch_ = std::clamp(pitch, 0.0f, 4.0f);
    if (AudioSystem* system = System()) {
        // Only live voices are told here; later ones take pitch_ when they start.
        system->SetPitch(main_, pitch_);
        for (const OneShot& shot : oneShots_) {
            system->SetPitch(shot.voice, pitch_);
        }
    }
}

void AudioPlayback::SetTempo(float tempo) {
    if (!std::isfinite(tempo)) {
        return;
    }
    tempo_ = std::clamp(tempo, Mixer::kMinTempo, Mixer::kMaxTempo);
    if (AudioSystem* system = System()) {
        system->SetTempo(main_, tempo_);
    }
}

void AudioPlayback::SetVolume(float volume) {
    if (!std::isfinite(volume)) {
        return;
    }
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    SendGains();
}

void AudioPlayback::SetKind(SoundKind kind) {
    kind_ = kind;
    SendGains();
}

void AudioPlayback::SendGains() {
    if (AudioSystem* system = System()) {
        system->SetGain(main_, Gain());
        for (const OneShot& shot : oneShots_) {
            system->SetGain(shot.voice, Gain() * shot.volumeScale);
        }
    }
}

void AudioPlayback::GetOutputData(std::span<float> samples, int channel) {
    // Filled with silence up front, so the early returns need nothing more.
    std::fill(samples.begin(), samples.end(), 0.0f);
    if (channel < 0 || channel > 1) {
        if (!warnedChannel_) {
            warnedChannel_ = true;
            Log::Error("GetOutputData: channel {} does not exist; sources play in stereo", channel);
        }
        return;
    }
    AudioSystem* system = System();
    if (!system || bus_ < 0) {
        return;
    }
    // If 1000 samples more than the history are asked for, the first 1000 stay silent and the
    // newest output fills the rest, ending at the last sample.
    size_t count = std::min(samples.size(), size_t(AudioSystem::BusHistoryFrames()));
    system->ReadBus(bus_, channel, samples.subspan(samples.size() - count));
}

void AudioPlayback::GetSpectrumData(std::span<float> bins, int channel, FFTWindow window) {
    if (!Spectrum::ValidBinCount(bins.size())) {
        std::fill(bins.begin(), bins.end(), 0.0f);
        if (!warnedBins_) {
            warnedBins_ = true;
            Log::Error("GetSpectrumData: {} bins; the count must be a power of two from {} to {}",
                       bins.size(), Spectrum::kMinBins, Spectrum::kMaxBins);
        }
        return;
    }
    // 512 bins need the latest 1024 samples. A wrong channel leaves silence here, and the spectrum
    // is computed from that.
    history_.resize(bins.size() * 2);
    GetOutputData(history_, channel);
    if (!spectrum_) {
        spectrum_ = std::make_unique<Spectrum>();
    }
    spectrum_->Compute(history_, bins, window);
}

}  // namespace engine
