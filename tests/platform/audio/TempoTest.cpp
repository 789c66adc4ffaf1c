// Playing slower with the pitch kept (a practice run's stems): the tone stays in tune, the clip
// takes 1 ÷ tempo as long, and time() reports the clip's position as it is heard, so a clock
// that follows the instrumental stays on what the player hears.
#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using namespace audiotest;

namespace {

constexpr int kRate = 48000;

// The tone's frequency from the zero crossings of the left channel of interleaved stereo.
double Frequency(const std::vector<float>& stereo, size_t from, size_t to) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (stereo[(i - 1) * 2] < 0) != (stereo[i * 2] < 0);
    return crossings / 2.0 / (static_cast<double>(to - from) / kRate);
}

class TempoKinds : public ::testing::TestWithParam<bool> {
  protected:
    std::shared_ptr<AudioClip> Clip(std::vector<float> mono) {
        if (GetParam())
            return AudioClip::LoadFromMemory(EncodeOggVorbis(mono, 1, kRate), "ogg");
        return AudioClip::FromSamples(std::move(mono), 1, kRate, "resident");
    }
    VirtualAudio audio;
    AudioPlayback source;
};

TEST_P(TempoKinds, ThreeQuartersSpeedKeepsThePitchAndTakesLonger) {
    source.SetClip(Clip(Tone(440, 3.0, kRate)));
    source.SetTempo(0.75f);
    EXPECT_FLOAT_EQ(source.tempo(), 0.75f);
    source.Play();
    audio.device().StartCapture(kRate * 4);
    audio.Seconds(2.0);
    // Two seconds heard are one and a half of the clip, give or take the stretcher's window.
    EXPECT_NEAR(source.time(), 1.5, 0.03);
    const std::vector<float>& out = audio.device().captured();
    EXPECT_NEAR(Frequency(out, kRate / 2, kRate * 3 / 2), 440, 3);
    // Still playing well past where the clip at full speed ends, done at about 4 s.
    audio.Seconds(1.5);
    EXPECT_TRUE(source.isPlaying());
    audio.Seconds(0.4);
    EXPECT_TRUE(source.isPlaying());
    audio.Seconds(0.4);
    EXPECT_FALSE(source.isPlaying());
}

TEST_P(TempoKinds, TimeIsTheHeardPositionOfTheClip) {
    // Clicks at 1 s and 2 s of the clip: at 0.75 they are heard at 1.33 s and 2.67 s, and when
    // each is heard the source says the clip is there.
    std::vector<float> mono(size_t(kRate) * 3, 0.0f);
    for (double at : {1.0, 2.0}) {
        for (int i = 0; i < kRate / 200; ++i)
            mono[size_t(at * kRate) + size_t(i)] = i % 2 ? 0.8f : -0.8f;
    }
    source.SetClip(Clip(std::move(mono)));
    source.SetTempo(0.75f);
    source.Play();
    audio.device().StartCapture(kRate * 4);
    std::vector<double> heardAt, reported;
    size_t scanned = 0;
    bool inClick = false;
    for (int frame = 0; frame < 60 * 4; ++frame) {
        audio.system->Advance(1.0 / 60);
        const std::vector<float>& out = audio.device().captured();
        for (; scanned < out.size() / 2; ++scanned) {
            const bool loud = std::fabs(out[scanned * 2]) > 0.2f;
            if (loud && !inClick) {
                heardAt.push_back(static_cast<double>(scanned) / kRate);
                reported.push_back(source.time());
            }
            if (loud)
                inClick = true;
            else if (inClick && scanned % 4800 == 0)
                inClick = false;
        }
    }
    ASSERT_EQ(heardAt.size(), 2u);
    EXPECT_NEAR(heardAt[0], 1.0 / 0.75, 0.03);
    EXPECT_NEAR(heardAt[1], 2.0 / 0.75, 0.03);
    // Read at the end of the 1/60 s in which the click was heard.
    EXPECT_NEAR(reported[0], 1.0, 0.03);
    EXPECT_NEAR(reported[1], 2.0, 0.03);
}

TEST_P(TempoKinds, BackToFullSpeedPlaysTheClipItself) {
    source.SetClip(Clip(Tone(440, 3.0, kRate)));
    source.SetTempo(0.9f);
    source.Play();
    audio.Seconds(1.0);
    source.SetTempo(1.0f);
    const double at = source.time();
    audio.Seconds(1.0);
    // What the stretcher still held (its window, under a tenth of a second) is skipped.
    EXPECT_GE(source.time() - at, 1.0);
    EXPECT_LT(source.time() - at, 1.1);
    // And a tempo outside what it plays is kept to its range.
    source.SetTempo(100.0f);
    EXPECT_FLOAT_EQ(source.tempo(), 4.0f);
}

INSTANTIATE_TEST_SUITE_P(Clips, TempoKinds, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Ogg" : "Resident"; });

}  // namespace
