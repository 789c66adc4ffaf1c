// The audio source component inside the engine's frame loop: the audio system advances with the
// frames, app pause reaches the device, disabling silences the source.
#include "AudioFixtures.h"

#include "platform/headless/HeadlessRunner.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace audiotest;

namespace {

// Time is counted in frames, so the positions are exact: 60 frames give 1.0 s, the 30 paused ones
// add nothing, and 30 more give 1.5 s. The 5 s clip is long enough not to end meanwhile.
TEST(AudioSourceComponent, FollowsTheFrameLoopAndTheAppPause) {
    Engine engine;
    HeadlessRunner runner{engine};
    auto audio = AudioSystem::CreateVirtual();
    audio->AttachTo(engine);
    AudioSource* source = engine.CreateObject("music")->AddComponent<AudioSource>();
    source->SetClip(AudioClip::FromSamples(Tone(440, 5.0, 48000), 1, 48000));
    source->Play();
    runner.RunFrames(60);
    EXPECT_DOUBLE_EQ(source->time(), 1.0);

    engine.SetApplicationPaused(true);
    runner.RunFrames(30);
    EXPECT_DOUBLE_EQ(source->time(), 1.0);
    engine.SetApplicationPaused(false);
    runner.RunFrames(30);
    EXPECT_DOUBLE_EQ(source->time(), 1.5);

    source->gameObject()->SetActive(false);
    EXPECT_FALSE(source->isPlaying());
    // Switching the object off stops the source and rewinds it, unlike the app pause, which keeps
    // the position.
    EXPECT_EQ(source->time(), 0.0);
    // Locals are destroyed in reverse order, so the audio system goes before the engine and is
    // detached from it first.
    audio->Detach();
}

TEST(AudioSourceComponent, PlayOnAwakeStartsWhenEnabled) {
    Engine engine;
    HeadlessRunner runner{engine};
    auto audio = AudioSystem::CreateVirtual();
    audio->AttachTo(engine);
    GameObject* object = engine.CreateObject("sfx");
    // Inactive before the component is added, so that the flag and the clip can be set before the
    // source is first enabled.
    object->SetActive(false);
    AudioSource* source = object->AddComponent<AudioSource>();
    source->playOnAwake = true;
    source->SetClip(AudioClip::FromSamples(Tone(440, 1.0, 48000), 1, 48000));
    EXPECT_FALSE(source->isPlaying());
    object->SetActive(true);
    EXPECT_TRUE(source->isPlaying());
    runner.RunFrames(6);
    EXPECT_DOUBLE_EQ(source->time(), 0.1);
    audio->Detach();
}

}  // namespace
