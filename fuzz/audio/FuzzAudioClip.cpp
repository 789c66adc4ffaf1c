// Feeds arbitrary bytes to the clip loader, then decodes, seeks and mixes whatever loads.
#include "platform/audio.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/Mixer.h"
#include "platform/log.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace engine;

namespace {

// A claimed length can be hours of silence; decoding a prefix covers every code path.
constexpr uint64_t kMaxFrames = 1 << 18;

// Each round releases all that has been written so far, making room in the stream for the next
// pump. Ends when the stream has no more to give or after 262,144 frames.
void Drain(const std::shared_ptr<AudioClip>& clip, int64_t start) {
    AudioStream stream(clip, start, 4096);
    uint64_t taken = 0;
    while (taken < kMaxFrames && stream.Pump(4096)) {
        taken = stream.written();
        stream.Release(taken);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Log::SetConsole(false);
        return true;
    }();
    (void)quiet;
    std::shared_ptr<AudioClip> clip =
        AudioClip::LoadFromMemory(std::vector<uint8_t>(data, data + size), "fuzz");
    if (!clip) {
        return 0;
    }
    if (clip->streamed()) {
        Drain(clip, 0);
        // Starting in the middle tries the seek, which a start at 0 would not.
        Drain(clip, clip->samples() / 2);
        return 0;
    }
    Mixer mixer(48000, 2, 1);
    MixerCommand c;
    c.type = MixerCommand::Type::Start;
    c.generation = 1;
    c.bus = 0;
    // A pitch that is no whole number makes the mixer read between the clip's frames.
    c.pitch = 1.7f;
    c.length = clip->samples();
    c.channels = clip->mixChannels();
    c.frequency = clip->frequency();
    // A pointer into the clip's own samples, so the clip has to outlive the rendering below.
    c.data = clip->residentSamples().data();
    // The samples are interleaved, so 9,600 values in two channels are 4,800 frames.
    c.dataFrames = int64_t(clip->residentSamples().size()) / clip->mixChannels();
    mixer.Push(c);
    std::vector<float> out(512 * 2);
    for (int block = 0; block < 16; ++block) {
        mixer.Render(out.data(), 512);
    }
    return 0;
}
