// Playback through the mixer on the virtual device: position, pause, pitch, one-shots, volume,
// seeking, output samples, spectrum, clipping, determinism and damaged streams.
#include "AudioFixtures.h"

#include "platform/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace engine;
using namespace audiotest;

namespace {

// Clips at this rate advance one frame per output frame at pitch 1, which lets the tests below
// compare samples by index.
constexpr int kRate = 48000;

std::shared_ptr<AudioClip> ToneClip(double hz, double seconds, int rate = kRate, int channels = 1) {
    return AudioClip::FromSamples(Tone(hz, seconds, rate, channels), channels, rate, "tone");
}

// Encoded as Ogg, so the clip is streamed and playback goes through the decoder; ToneClip's
// samples are handed over as they are.
std::shared_ptr<AudioClip> OggToneClip(double hz, double seconds, int rate = kRate,
                                       int channels = 2) {
    return AudioClip::LoadFromMemory(
        EncodeOggVorbis(Tone(hz, seconds, rate, channels), channels, rate), "ogg-tone");
}

// Resident and streamed clips must keep time the same way.
class PlaybackKinds : public ::testing::TestWithParam<bool> {
  protected:
    std::shared_ptr<AudioClip> Clip(double seconds, int rate = kRate) {
        return GetParam() ? OggToneClip(440, seconds, rate) : ToneClip(440, seconds, rate);
    }
    // Declared before the source, so the audio system exists first and is destroyed last.
    VirtualAudio audio;
    AudioPlayback source;
};

TEST_P(PlaybackKinds, TimeIsWhatTheMixerConsumedAndPauseHoldsIt) {
    source.SetClip(Clip(3.0));
    EXPECT_EQ(source.time(), 0.0);
    source.Play();
    EXPECT_TRUE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0);  // nothing mixed yet
    audio.Seconds(1.0);
    // Exact, not near: the time follows the frames consumed, and 48000 of them at 48000 Hz are one
    // second.
    EXPECT_DOUBLE_EQ(source.time(), 1.0);

    source.Pause();
    EXPECT_FALSE(source.isPlaying());
    audio.Seconds(0.5);
    EXPECT_DOUBLE_EQ(source.time(), 1.0);

    source.Play();  // resumes, does not restart
    audio.Seconds(0.5);
    EXPECT_DOUBLE_EQ(source.time(), 1.5);

    audio.Seconds(2.0);  // past the end
    // 1.5 s plus 2 s runs past the 3 s clip, so the source stops by itself and its time goes back
    // to 0.
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0);
}

TEST_P(PlaybackKinds, PitchScalesHowFastTimeRunsAtAnyClipRate) {
    struct Case {
        int clipRate;
        float pitch;
        double expected;  // seconds of clip after one second
    };
    for (Case c : {Case{kRate, 1.5f, 1.5}, Case{44100, 1.0f, 1.0}, Case{22050, 0.5f, 0.5},
                   Case{kRate, 0.0f, 0.0}}) {
        SCOPED_TRACE(c.clipRate);
        SCOPED_TRACE(c.pitch);
        source.SetClip(Clip(4.0, c.clipRate));
        source.SetPitch(c.pitch);
        source.Play();
        audio.Seconds(1.0);
        // One clip frame of tolerance, since the rates need not divide evenly. At 22050 Hz and
        // pitch 0.5 one second consumes 11025 frames, which is 0.5 s of clip; at pitch 0 the
        // position stays where it is.
        EXPECT_NEAR(source.time(), c.expected, 1.0 / c.clipRate);
        // The source is shared by all the cases, so each one has to leave it stopped for the next
        // clip.
        source.Stop();
    }
}

TEST_P(PlaybackKinds, SettingTimeMovesPlaybackAndReadsBackAtOnce) {
    source.SetClip(Clip(3.0));
    source.SetTime(2.0);  // while stopped: where Play starts
    source.Play();
    audio.Seconds(0.5);
    EXPECT_DOUBLE_EQ(source.time(), 2.5);
    source.SetTime(0.25);
    // Read before anything more is mixed: the new position must show at once, not after the next
    // block.
    EXPECT_DOUBLE_EQ(source.time(), 0.25);
    audio.Seconds(0.25);
    EXPECT_DOUBLE_EQ(source.time(), 0.5);
    source.Play();  // while playing: restarts
    EXPECT_DOUBLE_EQ(source.time(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Clips, PlaybackKinds, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "ogg" : "resident"; });

TEST(Playback, OutputDataIsTheLatestSamplesOfAKnownTone) {
    VirtualAudio audio;
    AudioPlayback source;
    std::vector<float> tone = Tone(1000, 1.0, kRate, 2);
    source.SetClip(AudioClip::FromSamples(tone, 2, kRate));
    source.SetVolume(0.5f);
    source.Play();
    audio.Seconds(0.1);
    // 0.1 s at 48000 Hz. The 256 latest frames are therefore 4544 to 4799 of the tone.
    const size_t consumed = 4800;
    for (int channel : {0, 1}) {
        std::vector<float> out(256);
        source.GetOutputData(out, channel);
        for (size_t n = 0; n < out.size(); ++n) {
            // The tone is interleaved stereo: for channel 1, n = 0 is float 4544 * 2 + 1 = 9089.
            // The 0.5 is the source's volume.
            float want = 0.5f * tone[(consumed - 256 + n) * 2 + size_t(channel)];
            ASSERT_NEAR(out[n], want, 1e-6f) << "channel " << channel << " sample " << n;
        }
    }
    source.Stop();
    audio.Seconds(0.1);
    // Filled with ones so that the zeros must have been written by the call.
    std::vector<float> out(256, 1.0f);
    source.GetOutputData(out, 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

TEST(Playback, SpectrumPeaksAtTheToneBinAndPitchMovesIt) {
    VirtualAudio audio;
    struct Case {
        double hz;
        float pitch;
        int bin;
    };
    // Bin k spans k × 48000 / 512 Hz: 93.75 Hz per bin.
    for (Case c : {Case{937.5, 1.0f, 10}, Case{3000.0, 1.0f, 32}, Case{937.5, 2.0f, 20},
                   Case{11250.0, 1.0f, 120}}) {
        SCOPED_TRACE(c.hz);
        AudioPlayback source;
        source.SetClip(ToneClip(c.hz, 2.0));
        source.SetPitch(c.pitch);
        source.Play();
        // 9600 frames, far more than the 512 the transform covers, so the window is full of tone.
        audio.Seconds(0.2);
        std::vector<float> bins(256);
        source.GetSpectrumData(bins, 0, FFTWindow::BlackmanHarris);
        int peak = int(std::max_element(bins.begin(), bins.end()) - bins.begin());
        EXPECT_EQ(peak, c.bin);
        EXPECT_NEAR(bins[size_t(peak)], 0.25f, 0.02f);  // half the 0.5 amplitude
        // Blackman-Harris keeps the energy near the peak: far bins stay tiny.
        EXPECT_LT(bins[size_t((peak + 64) % 256)], 1e-3f);
    }
}

TEST(Playback, SpectrumOfSilenceIsZeroAndBadBinCountsAreRefused) {
    VirtualAudio audio;
    AudioPlayback source;
    std::vector<float> bins(256, 1.0f);
    source.GetSpectrumData(bins, 0, FFTWindow::BlackmanHarris);
    EXPECT_TRUE(std::all_of(bins.begin(), bins.end(), [](float v) { return v == 0.0f; }));
    LogCapture log;
    // 100 is not a power of two. The call is refused, yet the buffer is still cleared so that the
    // caller does not read stale values, and the second call adds no second message.
    std::vector<float> odd(100, 1.0f);
    source.GetSpectrumData(odd, 0, FFTWindow::BlackmanHarris);
    source.GetSpectrumData(odd, 0, FFTWindow::BlackmanHarris);
    EXPECT_EQ(log.Count("power of two"), 1u);
    EXPECT_EQ(odd[0], 0.0f);
}

TEST(Playback, OneShotsOverlapEachOtherAndTheClipWithoutChangingIt) {
    VirtualAudio audio;
    AudioPlayback source;
    auto music = AudioClip::FromSamples(Level(0.1f, 2.0, kRate), 1, kRate, "music");
    auto hit = AudioClip::FromSamples(Level(0.2f, 0.5, kRate), 1, kRate, "hit");
    source.SetClip(music);
    source.Play();
    audio.Seconds(0.5);
    source.PlayOneShot(hit, 1.0f);
    source.PlayOneShot(hit, 0.5f);
    EXPECT_EQ(source.clip(), music);
    audio.Seconds(0.25);
    std::vector<float> out(64);
    source.GetOutputData(out, 0);
    // The clip's 0.1, the first hit's 0.2 at full volume and the second's 0.2 at half volume: 0.4
    // in all.
    EXPECT_NEAR(out.back(), 0.1f + 0.2f + 0.1f, 1e-6f);
    EXPECT_DOUBLE_EQ(source.time(), 0.75);

    source.Pause();  // holds the one-shots too
    audio.Seconds(1.0);
    source.Play();
    audio.Seconds(0.25);
    source.GetOutputData(out, 0);
    // The window ends just where the half-second hits end, so the front, 63 frames earlier, is
    // clear of that edge.
    EXPECT_NEAR(out.front(), 0.4f, 1e-6f);  // the one-shots' last quarter second still plays
    audio.Seconds(0.1);
    source.GetOutputData(out, 0);
    EXPECT_NEAR(out.back(), 0.1f, 1e-6f);  // and then they are done

    // A source playing only one-shots is playing until the last one ends.
    source.Stop();
    source.PlayOneShot(hit);
    EXPECT_TRUE(source.isPlaying());
    // Exactly the length of the hit: the source has to report the end as soon as the last frame is
    // consumed.
    audio.Seconds(0.5);
    EXPECT_FALSE(source.isPlaying());
}

TEST(Playback, VolumeScalesTheOutputAndTheMixClipsSafely) {
    VirtualAudio audio;
    AudioPlayback quiet, loud;
    auto level = AudioClip::FromSamples(Level(0.8f, 1.0, kRate), 1, kRate);
    quiet.SetClip(level);
    quiet.SetVolume(0.25f);
    quiet.Play();
    loud.PlayOneShot(level, 1.0f);
    loud.PlayOneShot(level, 1.0f);
    // Counted in frames; the device is stereo, so the capture comes to 9600 floats.
    audio.device().StartCapture(4800);
    audio.Seconds(0.1);
    std::vector<float> out(16);
    quiet.GetOutputData(out, 0);
    EXPECT_NEAR(out.back(), 0.2f, 1e-6f);
    loud.GetOutputData(out, 0);
    EXPECT_NEAR(out.back(), 1.6f, 1e-6f);  // a source's own output is not clipped
    const std::vector<float>& mixed = audio.device().captured();
    ASSERT_EQ(mixed.size(), 9600u);
    // The sum is 0.8 + 0.8 + 0.2 = 1.8, clipped to 1.0. Checking every sample also shows that the
    // one-shots start at full level, without a fade that would dip below 1.
    EXPECT_TRUE(std::all_of(mixed.begin(), mixed.end(), [](float v) { return v == 1.0f; }));

    // Volume glides instead of jumping: the first samples after a change lie in between.
    quiet.SetVolume(1.0f);
    // Only 32 frames, so the last 16 read below fall inside the glide; the 0.1 s that follows is
    // long enough for it to finish.
    audio.system->Advance(32.0 / kRate);
    quiet.GetOutputData(out, 0);
    EXPECT_GT(out.back(), 0.2f + 1e-3f);
    EXPECT_LT(out.back(), 0.8f - 1e-3f);
    audio.Seconds(0.1);
    quiet.GetOutputData(out, 0);
    EXPECT_NEAR(out.back(), 0.8f, 1e-6f);
}

// The player's volumes: the master over both kinds, each kind over its own sounds, and a change
// heard on what already plays (one-shots too), gliding as a source's own volume does.
TEST(Playback, ThePlayersVolumesScaleMusicAndEffectsAtOnce) {
    VirtualAudio audio;
    AudioPlayback music, effect;
    auto level = AudioClip::FromSamples(Level(0.8f, 2.0, kRate), 1, kRate);
    music.SetKind(SoundKind::Music);
    music.SetClip(level);
    music.SetVolume(0.5f);
    music.Play();
    effect.PlayOneShot(level, 1.0f);
    std::vector<float> out(16);
    const struct {
        float master, music, effects;
        float heardMusic, heardEffect;  // the sources' output after the change has glided
    } cases[] = {
        {1, 1, 1, 0.4f, 0.8f},
        {0.5f, 1, 1, 0.2f, 0.4f},
        {1, 0.25f, 1, 0.1f, 0.8f},
        {1, 1, 0, 0.4f, 0.0f},
        {0.5f, 0.5f, 0.5f, 0.1f, 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.master << " " << c.music << " " << c.effects);
        SoundVolumes::Set(c.master, c.music, c.effects);
        audio.Seconds(0.05);
        music.GetOutputData(out, 0);
        EXPECT_NEAR(out.back(), c.heardMusic, 1e-5f);
        effect.GetOutputData(out, 0);
        EXPECT_NEAR(out.back(), c.heardEffect, 1e-5f);
    }
    // A sound started later starts at the volumes in force.
    AudioPlayback later;
    later.SetClip(level);
    later.Play();
    audio.Seconds(0.05);
    later.GetOutputData(out, 0);
    EXPECT_NEAR(out.back(), 0.2f, 1e-5f);
    SoundVolumes::Set(1, 1, 1);
}

TEST(Playback, TheVirtualDeviceProducesTheSameSamplesEveryRun) {
    auto clip = OggToneClip(523.25, 2.0, 44100);
    auto shot = OggToneClip(880, 0.3, 22050, 1);
    // Each run builds its own audio system and source; only the two clips are shared, so playing
    // them must leave nothing behind that changes the next run.
    auto run = [&] {
        VirtualAudio audio;
        AudioPlayback source;
        source.SetClip(clip);
        source.SetPitch(1.3f);
        source.Play();
        audio.device().StartCapture(kRate * 2);
        for (int frame = 0; frame < 120; ++frame) {
            // Frames 5, 25, 45, 65, 85 and 105: the 0.3 s shots start while the streamed clip
            // plays, on both sides of the seek.
            if (frame % 20 == 5) {
                source.PlayOneShot(shot, 0.7f);
            }
            if (frame == 60) {
                // One second in, the clip is at 1.3 s. Going back to 0.4 s leaves it at 1.7 s when
                // the run ends, short of its 2 s, so the music lasts through the whole capture.
                source.SetTime(0.4);
            }
            audio.system->Advance(1.0 / 60.0);
        }
        return audio.device().captured();
    };
    std::vector<float> first = run();
    std::vector<float> second = run();
    ASSERT_EQ(first.size(), size_t(kRate) * 2 * 2);
    // Compared without tolerance: a difference in one sample fails.
    EXPECT_TRUE(first == second);
    // Two silent runs would be equal too, so the output must also be audible.
    EXPECT_GT(*std::max_element(first.begin(), first.end()), 0.3f);
}

TEST(Playback, AppPauseStopsTheDevice) {
    VirtualAudio audio;
    AudioPlayback source;
    source.SetClip(ToneClip(440, 2.0));
    source.Play();
    audio.Seconds(0.5);
    audio.system->OnApplicationPause(true);
    audio.Seconds(0.5);
    EXPECT_DOUBLE_EQ(source.time(), 0.5);
    EXPECT_TRUE(source.isPlaying());  // the source itself was not paused
    audio.system->OnApplicationPause(false);
    audio.Seconds(0.5);
    EXPECT_DOUBLE_EQ(source.time(), 1.0);
}

// Damaged streams: the clip plays to its length without crashing or stalling, logs once, and
// what cannot be decoded is silence.
TEST(Playback, DamagedOggPlaysToItsEndAndLogsOnce) {
    // Noise-like content makes audio pages, not the codebooks, most of the file.
    std::vector<float> chord = Tone(440, 2.0, kRate, 2);
    uint32_t seed = 1;
    for (float& v : chord) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same noise on every run and
        // platform.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 give a value from 0 up to 1, so the noise stays within 0.15
        // either way. With the tone halved to 0.25, the sum does not clip.
        v = 0.5f * v + 0.3f * (float(seed >> 8) / float(1 << 24) - 0.5f);
    }
    std::vector<uint8_t> ogg = EncodeOggVorbis(chord, 2, kRate);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated(ogg.begin(), ogg.begin() + long(ogg.size() / 2));
    std::vector<uint8_t> garbled = ogg;
    // Overwrites 3000 bytes with a fixed pattern and leaves the file's size alone, so whole pages
    // follow the damage.
    for (size_t i = ogg.size() / 2; i < ogg.size() / 2 + 3000; ++i) {
        garbled[i] = uint8_t(i * 7919u >> 3);
    }
    std::vector<uint8_t> tail = ogg;
    // Wipes out the end of the last page, while everything before it stays intact.
    std::fill(tail.end() - 200, tail.end(), uint8_t(0));
    for (const Case& c : {Case{"truncated", truncated}, Case{"garbled middle", garbled},
                          Case{"zeroed tail", tail}}) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        std::shared_ptr<AudioClip> clip = AudioClip::LoadFromMemory(c.bytes, c.what);
        ASSERT_TRUE(clip);
        // A range, because the copies need not agree on a length: the truncated one has lost its
        // second half.
        EXPECT_GT(clip->length(), 0.5);
        EXPECT_LE(clip->length(), 2.0);
        VirtualAudio audio;
        AudioPlayback source;
        source.SetClip(clip);
        source.Play();
        // The clip and the one-shot read the same damaged stream at once, and the limit of one
        // warning below covers both together.
        source.PlayOneShot(clip);
        audio.Seconds(0.5);
        EXPECT_DOUBLE_EQ(source.time(), 0.5);  // never stalls
        // 2.5 s in all, beyond the longest length allowed above, so both must have ended.
        audio.Seconds(2.0);
        EXPECT_FALSE(source.isPlaying());
        // None is allowed as well: not every kind of damage has to leave a gap that is reported.
        EXPECT_LE(log.Count("plays silence"), 1u);
        EXPECT_EQ(audio.system->underruns(), 0u);
    }
}

TEST(Playback, TruncatedWavPlaysSilenceAfterTheCut) {
    std::vector<uint8_t> wav = EncodeWav16(Level(0.5f, 1.0, kRate), 1, kRate);
    // Keeps the 44-byte header, which still promises 48000 frames, and half of the samples, so the
    // cut falls at 0.5 s.
    wav.resize(44 + 2 * 24000);
    VirtualAudio audio;
    AudioPlayback source;
    source.SetClip(AudioClip::LoadFromMemory(wav, "cut"));
    source.Play();
    std::vector<float> out(256);
    audio.Seconds(0.25);
    source.GetOutputData(out, 0);
    // The tolerance covers rounding to 16 bits.
    EXPECT_NEAR(out.back(), 0.5f, 1e-4f);
    audio.Seconds(0.5);
    // At 0.75 s the samples have run out but the promised length has not, so the source goes on
    // playing and its time keeps moving.
    EXPECT_TRUE(source.isPlaying());
    source.GetOutputData(out, 0);
    EXPECT_EQ(out.back(), 0.0f);
    EXPECT_DOUBLE_EQ(source.time(), 0.75);
}

}  // namespace

namespace {

// The real device path: SDL's callback thread mixes and the loader thread streams. The tests run
// with SDL's dummy driver, which calls back on its own clock; waits are generous on purpose.
TEST(DevicePlayback, StreamsOnTheCallbackAndLoaderThreads) {
    auto system = AudioSystem::CreateForDevice();
    // Without a working driver the system comes back as a virtual one, which has no callback
    // thread to test.
    if (system->isVirtual()) {
        GTEST_SKIP() << "no SDL audio driver here";
    }
    AudioPlayback source;
    source.SetClip(OggToneClip(440, 3.0));
    source.Play();
    // Polls up to 1000 times, 10 ms apart, so a failure takes about ten seconds and a success
    // returns early. Advance has to be called in each round because the device's thread does only
    // the mixing. The last done() decides the result after a timeout.
    auto waitFor = [&](auto done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            system->Advance(0.01);
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return source.time() >= 0.25; }));
    source.Pause();
    // A callback may still be running when Pause returns; this lets it finish before the held time
    // is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double held = source.time();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Exactly equal: a paused source consumes nothing, although the device keeps calling back.
    EXPECT_EQ(source.time(), held);
    source.UnPause();
    // The clip is 3 s long, so there is plenty left after the pause; at its end the time would
    // fall back to 0 and the wait would fail.
    EXPECT_TRUE(waitFor([&] { return source.time() > held + 0.1; }));
}

}  // namespace
