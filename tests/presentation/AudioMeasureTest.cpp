// The equaliser: loudness and pitch from the analysed buffers, bars that jump up and fall at
// their speed, the gain's automatic adjustment, mirrored and copied bars, the light, and the
// whole component measuring a tone an audio source plays.
#include "presentation/AudioMeasureCS.h"

#include "platform/audio.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/time.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace presentation;
using engine::Vector3;

namespace {

TEST(AudioMeasureTest, SilenceMeasuresNothingAndTheBarsFallToRest) {
    AudioMeasure m;
    m.Prepare(4, 48000);
    m.spectrum().fill(0.1f);
    m.UpdateScales(0.016f);
    EXPECT_FLOAT_EQ(m.visualScale()[0], 5.0f);  // 0.1 × gain 50: straight up
    m.spectrum().fill(0);
    m.samples().fill(0);
    m.Measure();
    EXPECT_EQ(m.RmsValue, 0);
    EXPECT_EQ(m.DbValue, -160);
    EXPECT_EQ(m.PitchValue, 0);
    m.UpdateScales(0.1f);  // falls at 10 a second
    EXPECT_NEAR(m.visualScale()[0], 4.0f, 1e-5f);
    for (int i = 0; i < 10; ++i)
        m.UpdateScales(0.1f);
    EXPECT_EQ(m.visualScale()[0], 0);  // the target (0) stops it
    EXPECT_EQ(m.BarScale(0), m.defautVector);
    EXPECT_EQ(m.MirrorScale(0), m.defautMirrorVector);
    m.UpdateScales(0);  // with the time scale at 0 a bar rises but does not fall
    m.spectrum().fill(0.2f);
    m.UpdateScales(0);
    m.spectrum().fill(0);
    m.UpdateScales(0);
    EXPECT_FLOAT_EQ(m.visualScale()[0], 10.0f);
}

TEST(AudioMeasureTest, LoudnessAndThePitchOfTheStrongestPeak) {
    AudioMeasure m;
    m.Prepare(1, 48000);
    m.samples().fill(0.1f);
    m.spectrum()[10] = 0.5f;
    m.spectrum()[9] = m.spectrum()[11] = 0.25f;  // equal neighbours: no shift
    m.Measure();
    EXPECT_NEAR(m.RmsValue, 0.1f, 1e-6f);
    EXPECT_NEAR(m.DbValue, 0, 1e-4f);
    EXPECT_FLOAT_EQ(m.PitchValue, 10 * 48000.0f / 512);

    m.spectrum()[11] = 0.5f;  // a tie keeps the lower bin, refined towards the higher side
    m.Measure();
    EXPECT_FLOAT_EQ(m.PitchValue, (10 + 0.5f * (1 - 0.25f)) * 48000.0f / 512);

    for (size_t edge : {size_t{0}, size_t{255}}) {
        m.spectrum().fill(0);
        m.spectrum()[edge] = 0.5f;
        m.spectrum()[edge == 0 ? 1 : 254] = 0.4f;
        m.Measure();  // at the ends there is no neighbour on one side: not refined
        EXPECT_FLOAT_EQ(m.PitchValue, static_cast<float>(edge) * 48000.0f / 512);
    }
    m.spectrum().fill(0.019f);  // nothing above the threshold
    m.Measure();
    EXPECT_EQ(m.PitchValue, 0);
}

TEST(AudioMeasureTest, BarsShareTheLowestBinsEvenly) {
    struct Case {
        size_t bars;
        size_t binsPerBar;
    };
    for (Case c : {Case{8, 16}, Case{3, 42}, Case{1, 128}}) {
        SCOPED_TRACE(c.bars);
        AudioMeasure m;
        m.Prepare(c.bars, 48000);
        // Energy only in the last bin of each bar's share, and in the first bin past the shares.
        for (size_t i = 0; i < c.bars; ++i)
            m.spectrum()[(i + 1) * c.binsPerBar - 1] = 0.01f * static_cast<float>(i + 1);
        m.spectrum()[c.bars * c.binsPerBar] = 1;
        m.UpdateScales(0);
        for (size_t i = 0; i < c.bars; ++i)
            EXPECT_FLOAT_EQ(m.visualScale()[i],
                            0.01f * static_cast<float>(i + 1) / c.binsPerBar * 50);
    }
}

TEST(AudioMeasureTest, TheCapAndTheAutomaticGain) {
    AudioMeasure m;
    m.Prepare(1, 48000);
    m.spectrum().fill(1);  // average 1 × gain 50 = 50, over the cap of 25
    m.UpdateScales(0);
    EXPECT_EQ(m.visualScale()[0], 25);
    EXPECT_EQ(m.visualModifier, 50);
    EXPECT_EQ(m.BarScale(0), (Vector3{3.5f, 26, 3.5f}));
    EXPECT_EQ(m.MirrorScale(0), (Vector3{-3.5f, 26, 3.5f}));

    AudioMeasure adjusting;
    adjusting.autoAdjustVisualModifier = true;
    adjusting.Prepare(1, 48000);
    adjusting.spectrum().fill(1);
    adjusting.UpdateScales(0);
    EXPECT_EQ(adjusting.visualModifier, 200);  // max(25 × 50 ÷ 50, 200)
    EXPECT_EQ(adjusting.visualScale()[0], 25);
}

// A sine at a bin's centre frequency, played by a source through the virtual device.
TEST(AudioMeasureTest, TheComponentMeasuresWhatItsSourcePlaysAndMovesItsBars) {
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 1.0 / 60);
    auto audio = engine::AudioSystem::CreateVirtual();
    audio->AttachTo(engine);
    const int rate = engine::AudioOutputSampleRate();
    const double hz = 20.0 * rate / 512;  // bin 20
    std::vector<float> tone(static_cast<size_t>(rate * 2));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * double(i) / rate));

    AudioMeasureCS* eq = nullptr;
    std::vector<engine::Transform*> bars, mirrors;
    engine::Transform* similar = nullptr;
    engine::SpriteRenderer* light = nullptr;
    engine::AudioSource* source = nullptr;
    {
        engine::Engine::ConstructionScope scope(engine);
        engine::GameObject* o = engine.CreateObject("Equaliser");
        source = o->AddComponent<engine::AudioSource>();
        source->SetClip(engine::AudioClip::FromSamples(tone, 1, rate, "tone"));
        eq = o->AddComponent<AudioMeasureCS>();
        eq->audioSource.Reset(source);
        for (int i = 0; i < 8; ++i) {
            bars.push_back(engine.CreateObject("bar")->transform());
            eq->visualList.emplace_back(bars.back());
        }
        for (int i = 0; i < 3; ++i) {
            mirrors.push_back(engine.CreateObject("mirror")->transform());
            eq->mirrorVisualList.emplace_back(mirrors.back());
        }
        similar = engine.CreateObject("copy")->transform();
        eq->similarList.emplace_back(similar);
        light = engine.CreateObject("light")->AddComponent<engine::SpriteRenderer>();
        light->color = {0.2f, 0.4f, 0.6f, 1};
        eq->lightEffect.Reset(light);
    }
    runner.RunFrame();
    source->Play();
    runner.RunFrames(20);
    EXPECT_NEAR(eq->RmsValue, 0.5f / std::sqrt(2.0f), 0.05f);
    EXPECT_NEAR(eq->PitchValue, hz, rate / 512.0);
    // Bin 20 lies in bar 1 (bins 16-31); bar 0 holds only the window's leakage.
    EXPECT_GT(eq->visualScale()[1], 0.5f);
    EXPECT_GT(bars[1]->localScale().y, 1.5f);
    EXPECT_EQ(bars[1]->localScale(), eq->BarScale(1));
    EXPECT_EQ(mirrors[1]->localScale(), eq->MirrorScale(1));
    EXPECT_EQ(similar->localScale(), bars[0]->localScale());
    EXPECT_FLOAT_EQ(light->color.a, eq->visualScale()[0] * 0.8f);
    EXPECT_FLOAT_EQ(light->color.r, 0.2f);
    // Bars past the mirrored ones are not mirrored.
    EXPECT_EQ(mirrors.size(), 3u);

    source->Stop();
    runner.RunFrames(60);
    EXPECT_EQ(eq->visualScale()[1], 0);
    EXPECT_EQ(bars[1]->localScale(), eq->defautVector);
    audio->Detach();
}

// The interface variant moves rectangles the same way, and has no light.
TEST(AudioMeasureTest, TheInterfaceVariantScalesItsRectangles) {
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 1.0 / 60);
    AudioMeasureCSUI* eq = nullptr;
    std::vector<engine::RectTransform*> bars;
    engine::RectTransform* mirror = nullptr;
    {
        engine::Engine::ConstructionScope scope(engine);
        eq = engine.CreateObject("Equaliser")->AddComponent<AudioMeasureCSUI>();
        for (int i = 0; i < 2; ++i) {
            bars.push_back(engine.CreateObject("bar")->AddComponent<engine::RectTransform>());
            eq->visualList.emplace_back(bars.back());
        }
        mirror = engine.CreateObject("mirror")->AddComponent<engine::RectTransform>();
        eq->mirrorVisualList.emplace_back(mirror);
    }
    runner.RunFrame();  // no source: silence, every bar at rest
    EXPECT_EQ(eq->visualScale().size(), 2u);
    EXPECT_EQ(bars[0]->transform()->localScale(), eq->defautVector);
    EXPECT_EQ(mirror->transform()->localScale(), eq->defautMirrorVector);
    EXPECT_EQ(eq->DbValue, -160);
}

}  // namespace
