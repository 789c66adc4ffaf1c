// The few things play asks of an audio source: clip, play, pause, stop, time, length, pitch,
// volume. The play scene hands the chart player sources through this narrow face, so that the
// headless tools and the real mixer's sources both fit.
#pragma once

#include <memory>
#include <string>

namespace play {

// What play needs of a clip: its name and its length in seconds.
struct SongClip {
    std::string name;
    double length = 0;
};
using ClipPtr = std::shared_ptr<const SongClip>;

class AudioPort {
  public:
    virtual ~AudioPort() = default;
    virtual void SetClip(ClipPtr clip) = 0;
    virtual const ClipPtr& clip() const = 0;
    // Starts from the stopped time, restarts from 0 while playing, resumes when paused.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // Seconds into the clip.
    virtual double time() const = 0;
    double clipLength() const { return clip() ? clip()->length : 0.0; }
    virtual bool isPlaying() const = 0;
    virtual float pitch() const = 0;
    virtual void SetPitch(float pitch) = 0;
    virtual float volume() const = 0;
    virtual void SetVolume(float volume) = 0;
};

// A chart text as the resource loader hands it over: its name (for messages) and its text.
struct TextAsset {
    std::string name;
    std::string text;
};

}  // namespace play
