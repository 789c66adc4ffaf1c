// Virtual audio sources for headless play.
#include "play/HeadlessAudio.h"

#include "platform/time.h"

#include <algorithm>

namespace play {

void VirtualAudioPort::SetClip(ClipPtr clip) {
    clip_ = std::move(clip);
    state_ = State::Stopped;
    time_ = 0;
}

void VirtualAudioPort::Play() {
    if (!clip_)
        return;
    if (state_ == State::Playing)
        time_ = 0;
    state_ = State::Playing;
    ++playCount_;
}

void VirtualAudioPort::Pause() {
    if (state_ == State::Playing)
        state_ = State::Paused;
}

void VirtualAudioPort::Stop() {
    state_ = State::Stopped;
    time_ = 0;
}

void VirtualAudioPort::Advance(double seconds) {
    if (state_ != State::Playing || !clip_)
        return;
    time_ += seconds * pitch_;
    if (time_ >= clip_->length) {
        state_ = State::Stopped;
        time_ = 0;
    }
}

HeadlessAudio::HeadlessAudio(engine::Engine& engine, int sources) : engine_(engine) {
    for (int i = 0; i < sources; ++i)
        ports_.push_back(std::make_unique<VirtualAudioPort>());
    hook_ = engine_.AddFrameHook(engine::FramePhase::FrameStart, [this] {
        // Sound runs on real time, not on the game's time scale; a hitch is clamped as the
        // game clock clamps it.
        double dt = std::min<double>(engine_.time().unscaledDeltaTime,
                                     engine::TimeState::kMaximumDeltaTime);
        for (auto& p : ports_)
            p->Advance(dt);
    });
}

HeadlessAudio::~HeadlessAudio() {
    engine_.RemoveFrameHook(hook_);
}

}  // namespace play
