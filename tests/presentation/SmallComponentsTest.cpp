// The intro's sounds, the one music object that outlives scene loads, and the registered owner of
// the button click.
#include "presentation/Intro.h"

#include "platform/audio.h"
#include "platform/headless/HeadlessRunner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace presentation;

namespace {

// Checks small components by what can be observed from outside: the level a source puts out, the
// objects left after scene loads, and the registered instance. Sounds are clips of one constant
// level on a virtual audio system, so the sum of the levels tells which of them are playing. The
// audio system is attached to the engine before a test body runs, and frames must pass before the
// output is read.
class SmallComponentsTest : public ::testing::Test {
  protected:
    SmallComponentsTest() { audio->AttachTo(engine); }
    // Detaching in the destructor body happens before the members are destroyed, so the engine is
    // still there.
    ~SmallComponentsTest() override { audio->Detach(); }

    // A constant level, so overlapping plays add up in the source's output.
    static std::shared_ptr<engine::AudioClip> Level(float level, double seconds = 1) {
        return engine::AudioClip::FromSamples(
            std::vector<float>(static_cast<size_t>(48000 * seconds), level), 1, 48000, "level");
    }
    static float OutputLevel(engine::AudioSource& s) {
        std::vector<float> out(64);
        s.GetOutputData(out, 0);
        // The last of the 64 samples read is enough, because the clips hold one level throughout.
        return out.back();
    }

    engine::Engine engine;
    engine::HeadlessRunner runner{engine, 1.0 / 60};
    std::unique_ptr<engine::AudioSystem> audio = engine::AudioSystem::CreateVirtual();
};

TEST_F(SmallComponentsTest, IntroPlaysTheSoundOfAnIndexOverWhatItsSourcePlays) {
    engine::GameObject* o = engine.CreateObject("Intro");
    auto* source = o->AddComponent<engine::AudioSource>();
    auto* intro = o->AddComponent<Intro>();
    intro->audioSource.Reset(source);
    intro->sounds = {engine::Asset<engine::AudioClip>("", Level(0.1f)),
                     engine::Asset<engine::AudioClip>("", Level(0.2f))};
    // The clip lasts 5 s, so it is still playing at both checks. The level 0.05 + 0.2 = 0.25 shows
    // both sounds at once; a replaced clip would leave 0.2.
    source->SetClip(Level(0.05f, 5));
    source->Play();
    runner.RunFrames(3);
    intro->Play(1);
    runner.RunFrames(3);
    EXPECT_NEAR(OutputLevel(*source), 0.25f, 0.01f);
    EXPECT_NEAR(source->clip()->length(), 5, 0.01);  // the one-shot left the clip alone
    intro->Play(2);                                  // no such sound: reported, nothing more plays
    runner.RunFrames(3);
    EXPECT_NEAR(OutputLevel(*source), 0.25f, 0.01f);
}

TEST_F(SmallComponentsTest, OneMusicObjectOutlivesEveryLoadOfItsScene) {
    engine.RegisterScene("Menu", [](engine::Engine& e) {
        // Loading the menu again builds another tagged music object, so the component has to
        // remove the newcomer.
        engine::GameObject* music = e.CreateObject("Music");
        music->tag = DontDestroy::kTag;
        music->AddComponent<DontDestroy>();
        e.CreateObject("Cells");
    });
    engine.RegisterScene("GamePlay", [](engine::Engine& e) { e.CreateObject("Stage"); });
    ASSERT_TRUE(engine.LoadSceneImmediately("Menu"));
    runner.RunFrame();
    engine::GameObject* first = engine.FindWithTag(DontDestroy::kTag);
    ASSERT_NE(first, nullptr);
    for (const char* scene : {"GamePlay", "Menu", "GamePlay", "Menu"}) {
        SCOPED_TRACE(scene);
        engine.LoadScene(scene);
        // LoadScene is a request carried out by later frames, unlike LoadSceneImmediately above.
        runner.RunFrames(2);
        auto music = engine.FindGameObjectsWithTag(DontDestroy::kTag);
        ASSERT_EQ(music.size(), 1u);
        // Comparing pointers matters: a count of one would also hold if the new object had
        // replaced the old one.
        EXPECT_EQ(music[0], first);
    }
}

TEST_F(SmallComponentsTest, TheFirstClickOwnerStaysRegisteredAndClicksOverlap) {
    engine::GameObject* a = engine.CreateObject("Clicks");
    engine::GameObject* b = engine.CreateObject("More clicks");
    auto* sourceA = a->AddComponent<engine::AudioSource>();
    auto* first = a->AddComponent<AudioSourceManger>();
    auto* second = b->AddComponent<AudioSourceManger>();
    first->audioSource.Reset(sourceA);
    first->buttonClip = engine::Asset<engine::AudioClip>("", Level(0.1f));
    runner.RunFrame();
    EXPECT_EQ(AudioSourceManger::use.get(), first);
    // The second component is gone after that frame, so the pointer to it must not be used from
    // here on.
    EXPECT_EQ(b->GetComponent<AudioSourceManger>(), nullptr);  // the component went, not its object
    EXPECT_NE(engine.Find("More clicks"), nullptr);
    (void)second;

    AudioSourceManger::use->PlayButtonClip();
    AudioSourceManger::use->PlayButtonClip();
    runner.RunFrames(3);
    // Two clicks of 0.1 add up to 0.2; a restarted click would give 0.1.
    EXPECT_NEAR(OutputLevel(*sourceA), 0.2f, 0.01f);

    // Once the first is gone, the next one created takes over.
    engine::Destroy(a);
    runner.RunFrame();
    // The registration reads as null once its owner is destroyed, which leaves room for another.
    // The next component takes it as soon as it is added, without a frame.
    EXPECT_EQ(AudioSourceManger::use.get(), nullptr);
    auto* third = engine.CreateObject("Next scene's clicks")->AddComponent<AudioSourceManger>();
    EXPECT_EQ(AudioSourceManger::use.get(), third);
}

}  // namespace
