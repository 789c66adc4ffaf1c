// The audio system: device, mixer and loader wiring, voice bookkeeping on the main thread.
#include "platform/audio/AudioSystem.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundVolumes.h"
#if defined(__EMSCRIPTEN__)
#include "platform/web/WebAudioDevice.h"
#else
#include "platform/audio/SdlAudioDevice.h"
#endif
#include "platform/audio/StreamLoader.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace engine {

namespace {
// Joins a device, a mixer and a stream loader, and hands out voices from a fixed set of slots on
// the main thread. Start fills a slot and queues a command; the mixer applies it while rendering
// and publishes a status, which Query and Reclaim read back. A handle pairs a slot index with a
// generation, so one kept after its slot was reused no longer matches. When the device cannot be
// opened there is no mixer, and playback calls then do nothing.
AudioSystem* gCurrent = nullptr;
// Raised before use, so the first system gets 1 and AudioPlayback can take 0 to mean no system.
uint64_t gSerial = 0;
}  // namespace

std::unique_ptr<AudioSystem> AudioSystem::CreateVirtual(const AudioSettings& settings) {
    return std::make_unique<AudioSystem>(std::make_unique<VirtualAudioDevice>(), settings);
}

std::unique_ptr<AudioSystem> AudioSystem::CreateForDevice(const AudioSettings& settings) {
#if defined(__EMSCRIPTEN__)
    auto system = std::make_unique<AudioSystem>(std::make_unique<WebAudioDevice>(), settings);
#else
    auto system = std::make_unique<AudioSystem>(std::make_unique<SdlAudioDevice>(), settings);
#endif
    if (system->mixer_) {
        return system;
    }
    Log::Warning("Audio: no output device, sound runs silently on frame time");
    system.reset();
    return CreateVirtual(settings);
}

// The device is opened first because the mixer needs the rate it really got. It stays paused until
// the mixer, loader and slots exist, since Render uses them without checking. Only a system that
// opened becomes the current one.
AudioSystem::AudioSystem(std::unique_ptr<AudioDevice> device, const AudioSettings& settings)
    : serial_(++gSerial), settings_(settings), device_(std::move(device)) {
    // Here rather than in a static initialiser, which a static library drops when nothing else
    // in its object file is used; once only, since registering again empties the clip cache.
    static const bool clipLoader = (AudioClip::RegisterLoader(), true);
    (void)clipLoader;
    // At least one voice, as Start takes a remainder by the slot count; the upper limit also keeps
    // indices within the command's 16-bit field.
    settings_.voices = std::clamp(settings_.voices, 1, 1024);
    settings_.buses = std::clamp(settings_.buses, 0, 1024);
    if (!device_->Open(settings_, [this](float* out, int frames) { Render(out, frames); })) {
        return;
    }
    mixer_ = std::make_unique<Mixer>(device_->sampleRate(), settings_.voices, settings_.buses);
    // The loader runs its own thread only for a real device; a virtual one has its streams pumped
    // in Render.
    loader_ = std::make_unique<StreamLoader>(!device_->isVirtual());
    slots_.resize(size_t(settings_.voices));
    busTaken_.assign(size_t(settings_.buses), 0);
    device_->SetPaused(false);
    gCurrent = this;
}

AudioSystem::~AudioSystem() {
    Detach();
    // The device goes first: after Close no callback can touch the mixer or a stream.
    device_->Close();
    loader_.reset();
    // A newer system may have become current in the meantime and must stay so.
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
}

AudioSystem* AudioSystem::current() {
    return gCurrent;
}

int AudioSystem::outputSampleRate() const {
    return mixer_ ? mixer_->sampleRate() : 0;
}
int AudioSystem::bufferFrames() const {
    return device_->bufferFrames();
}
bool AudioSystem::isVirtual() const {
    return device_->isVirtual();
}
int AudioSystem::BusHistoryFrames() {
    return Mixer::kTapFrames;
}
uint64_t AudioSystem::underruns() const {
    return mixer_ ? mixer_->underruns() : 0;
}

VirtualAudioDevice* AudioSystem::virtualDevice() {
    return device_->isVirtual() ? static_cast<VirtualAudioDevice*>(device_.get()) : nullptr;
}

void AudioSystem::Render(float* out, int frames) {
    if (!loader_->threaded()) {
        // Decoding here, on the rendering thread and right before the block that needs it, is
        // what makes the virtual device's output the same on every run.
        mixer_->ApplyCommands();
        loader_->PumpAll();
    }
    mixer_->Render(out, frames);
}

// Called once a frame. Besides driving a virtual device, it frees finished voices, so their clips
// are let go even when no new sound starts.
void AudioSystem::Advance(double seconds) {
    if (!mixer_) {
        return;
    }
    device_->Advance(seconds);
    for (int i = 0; i < int(slots_.size()); ++i) {
        if (slots_[size_t(i)].busy) {
            Reclaim(i);
        }
    }
}

void AudioSystem::OnApplicationPause(bool paused) {
    // Send reads this flag too: a paused device takes no commands, so waiting for it would be
    // pointless.
    appPaused_ = paused;
    device_->SetPaused(paused);
}

void AudioSystem::AttachTo(Engine& engine) {
    Detach();
    engine_ = &engine;
    SoundVolumes::ApplySettings();
    lastRealtime_ = engine.time().realtime;
    hook_ = engine.AddFrameHook(FramePhase::FrameStart, [this] {
        const TimeState& time = engine_->time();
        // A held game is quiet too: the device stops where it is, so the song resumes in step
        // with the game's time.
        const bool quiet = engine_->applicationPaused() || engine_->gameHeld();
        if (quiet != appPaused_) {
            OnApplicationPause(quiet);
        }
        double delta =
            std::clamp(time.realtime - lastRealtime_, 0.0, double(TimeState::kMaximumDeltaTime));
        lastRealtime_ = time.realtime;
        Advance(delta);
    });
}

void AudioSystem::Detach() {
    if (engine_) {
        engine_->RemoveFrameHook(hook_);
        engine_ = nullptr;
    }
}

// Queues one command for the mixer. When the queue is full, a virtual device empties it on the
// spot, while a running real one is given about 100 tries, a millisecond apart, to make room.
void AudioSystem::Send(const MixerCommand& command) {
    if (mixer_->Push(command)) {
        return;
    }
    if (device_->isVirtual()) {
        // The virtual device renders on this thread, so the queue can be emptied right here.
        mixer_->ApplyCommands();
        mixer_->Push(command);
        return;
    }
    if (!appPaused_) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (mixer_->Push(command)) {
                return;
            }
        }
    }
    if (!warnedQueue_) {
        warnedQueue_ = true;
        Log::Error("Audio: the mixer is not taking commands; some sound changes are lost");
    }
}

// Returns true when the slot is free, freeing it first if its voice has ended.
bool AudioSystem::Reclaim(int index) {
    Slot& slot = slots_[size_t(index)];
    if (!slot.busy) {
        return true;
    }
    Mixer::VoiceStatus status = mixer_->Status(index);
    // Until the mixer handles a new Start, its status still describes the slot's previous voice;
    // the generation check keeps that old Stopped from freeing the new one.
    if (status.generation != slot.generation || status.state != Mixer::VoiceState::Stopped) {
        return false;
    }
    // The mixer has let go of the voice, so its clip and stream can be freed here, on the main
    // thread, never in the callback.
    if (slot.stream) {
        // A cancelled stream refuses to pump, so nothing more is decoded for it.
        slot.stream->Cancel();
    }
    slot.stream.reset();
    slot.clip.reset();
    slot.busy = false;
    return true;
}

AudioSystem::Voice AudioSystem::Start(const std::shared_ptr<const AudioClip>& clip,
                                      int64_t startFrame, float gain, float pitch, int bus,
                                      bool paused) {
    if (!mixer_ || !clip) {
        return {};
    }
    const int count = int(slots_.size());
    int index = -1;
    for (int k = 0; k < count; ++k) {
        // The search goes round from the slot after the last one used: with 4 slots and nextSlot_
        // at 3 it tries 3, 0, 1, 2.
        int i = (nextSlot_ + k) % count;
        if (Reclaim(i)) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        if (!warnedFull_) {
            warnedFull_ = true;
            Log::Warning("Audio: all {} voices are busy; a sound is skipped", count);
        }
        return {};
    }
    nextSlot_ = (index + 1) % count;
    Slot& slot = slots_[size_t(index)];
    slot.busy = true;
    // From here on, handles to the slot's earlier voice are stale.
    ++slot.generation;
    if (slot.generation >= (1u << 24)) {
        // Skips 0, so generations stay within 1 to 16777215.
        slot.generation = 1;  // published next to an 8-bit state in 32 bits of a 64-bit word
    }
    // Holds the clip until Reclaim, because the command carries only a raw pointer to its samples.
    slot.clip = clip;
    slot.startFrame = std::clamp<int64_t>(startFrame, 0, clip->samples());

    MixerCommand c;
    c.type = MixerCommand::Type::Start;
    c.voice = uint16_t(index);
    c.generation = slot.generation;
    c.paused = paused;
    c.bus = int16_t(bus);
    c.gain = gain;
    c.pitch = pitch;
    c.length = clip->samples();
    c.startFrame = slot.startFrame;
    c.channels = clip->mixChannels();
    c.frequency = clip->frequency();
    if (clip->streamed()) {
        slot.stream = std::make_shared<AudioStream>(clip, slot.startFrame);
        // Also a raw pointer: the slot keeps the stream alive until the mixer reports the voice
        // stopped.
        c.stream = slot.stream.get();
        loader_->Add(slot.stream);
    } else {
        c.data = clip->residentSamples().data();
        // Counts frames, not samples: 96000 stereo samples are 48000 frames.
        c.dataFrames = int64_t(clip->residentSamples().size() / size_t(clip->mixChannels()));
    }
    Send(c);
    return {index, slot.generation};
}

// Only asks the mixer to stop. The slot stays busy until Reclaim sees the Stopped status. An empty
// or stale handle is ignored, so stopping twice or too late cannot hit a newer sound in the same
// slot.
void AudioSystem::Stop(Voice voice) {
    if (!mixer_ || !voice || slots_[size_t(voice.index)].generation != voice.generation) {
        return;
    }
    MixerCommand c;
    c.type = MixerCommand::Type::Stop;
    c.voice = uint16_t(voice.index);
    c.generation = voice.generation;
    Send(c);
}

// A paused voice keeps its slot and still counts against the voice limit.
void AudioSystem::SetPaused(Voice voice, bool paused) {
    if (!mixer_ || !voice || slots_[size_t(voice.index)].generation != voice.generation) {
        return;
    }
    MixerCommand c;
    c.type = paused ? MixerCommand::Type::Pause : MixerCommand::Type::Resume;
    c.voice = uint16_t(voice.index);
    c.generation = voice.generation;
    Send(c);
}

// The gain replaces the earlier one rather than scaling it, so callers pass the full product of
// their volumes.
void AudioSystem::SetGain(Voice voice, float gain) {
    if (!mixer_ || !voice || slots_[size_t(voice.index)].generation != voice.generation) {
        return;
    }
    MixerCommand c;
    c.type = MixerCommand::Type::SetGain;
    c.voice = uint16_t(voice.index);
    c.generation = voice.generation;
    c.gain = gain;
    Send(c);
}

void AudioSystem::SetPitch(Voice voice, float pitch) {
    if (!mixer_ || !voice || slots_[size_t(voice.index)].generation != voice.generation) {
        return;
    }
    MixerCommand c;
    c.type = MixerCommand::Type::SetPitch;
    c.voice = uint16_t(voice.index);
    c.generation = voice.generation;
    c.pitch = pitch;
    Send(c);
}

void AudioSystem::SetTempo(Voice voice, float tempo) {
    if (!mixer_ || !voice || slots_[size_t(voice.index)].generation != voice.generation) {
        return;
    }
    MixerCommand c;
    c.type = MixerCommand::Type::SetTempo;
    c.voice = uint16_t(voice.index);
    c.generation = voice.generation;
    c.tempo = tempo;
    Send(c);
}

// Combines the slot's bookkeeping with the mixer's last published status. Stale or freed handles
// get the default info.
AudioSystem::VoiceInfo AudioSystem::Query(Voice voice) const {
    VoiceInfo info;
    if (!mixer_ || !voice) {
        return info;
    }
    const Slot& slot = slots_[size_t(voice.index)];
    if (!slot.busy || slot.generation != voice.generation) {
        return info;
    }
    Mixer::VoiceStatus status = mixer_->Status(voice.index);
    // The mixer has not taken the Start command yet; reporting the requested frame lets a seek
    // show its new position at once.
    if (status.generation != voice.generation) {
        info.state = VoiceInfo::State::Starting;
        info.position = double(slot.startFrame);
        return info;
    }
    info.position = status.position;
    switch (status.state) {
        case Mixer::VoiceState::Playing:
            info.state = VoiceInfo::State::Playing;
            break;
        case Mixer::VoiceState::Paused:
            info.state = VoiceInfo::State::Paused;
            break;
        case Mixer::VoiceState::Stopped:
            // Reported as soon as the mixer stops, even while the slot still waits for Reclaim.
            info.state = VoiceInfo::State::Gone;
            break;
    }
    return info;
}

// Takes the lowest free bus, or gives -1 when all are taken; the voice can still be started with
// that.
int AudioSystem::AcquireBus() {
    for (size_t b = 0; b < busTaken_.size(); ++b) {
        if (!busTaken_[b]) {
            busTaken_[b] = 1;
            return int(b);
        }
    }
    return -1;
}

void AudioSystem::ReleaseBus(int bus) {
    // The range check lets callers pass -1 for a bus they never got.
    if (bus >= 0 && bus < int(busTaken_.size())) {
        busTaken_[size_t(bus)] = 0;
    }
}

void AudioSystem::ReadBus(int bus, int channel, std::span<float> out) const {
    if (!mixer_) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    mixer_->ReadBus(bus, channel, out.data(), int(out.size()));
}

}  // namespace engine
