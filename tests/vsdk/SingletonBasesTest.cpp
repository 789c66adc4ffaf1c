// The maker's singleton bases: which copy is the instance, which copies are destroyed, what
// survives a scene load, and that a derived creation step still runs on a doomed copy.
#include "platform/headless/HeadlessRunner.h"
#include "platform/scene.h"
#include "vsdk/VSDK_PersistentHumbleSingleton.h"
#include "vsdk/VSDK_PersistentSingleton.h"
#include "vsdk/VSDK_Singleton.h"

#include <gtest/gtest.h>

namespace {

using engine::Engine;
using engine::GameObject;

// Counts its own creation steps and its frames, across every copy of the type.
template <class Base>
struct Counting : Base {
    static inline int awakes = 0;
    int updates = 0;

  protected:
    void Awake() override {
        Base::Awake();
        ++awakes;
    }
    void Update() override { ++updates; }
};

struct Service : Counting<vsdk::VSDK_PersistentSingleton<Service>> {};
struct Plain : Counting<vsdk::VSDK_Singleton<Plain>> {};
struct Humble : Counting<vsdk::VSDK_PersistentHumbleSingleton<Humble>> {};

class SingletonBases : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_.MakeCurrent();
        Service::awakes = Plain::awakes = Humble::awakes = 0;
        // A scene that holds one of each, as scene content places them.
        engine_.RegisterScene("Menu", [](Engine& e) {
            e.CreateObject("Service")->AddComponent<Service>();
            e.CreateObject("Plain")->AddComponent<Plain>();
        });
        engine_.RegisterScene("Empty", [](Engine&) {});
    }
    void Frames(int n) { runner_.RunFrames(n); }
    size_t Live(const char* name) {
        size_t n = 0;
        for (const auto& o : engine_.objects())
            n += o->name == name && !o->destroyScheduled() ? 1 : 0;
        return n;
    }

    Engine engine_;
    engine::HeadlessRunner runner_{engine_, 1.0 / 60.0};
};

TEST_F(SingletonBases, APersistentSceneCopyLoadedAgainIsDestroyedAndTheFirstKeepsRunning) {
    ASSERT_TRUE(engine_.LoadSceneImmediately("Menu"));
    Frames(1);
    Service* first = Service::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->gameObject()->persistent());

    engine_.LoadScene("Menu");
    Frames(1);  // the load happens at the end of this frame; the copy wakes in it
    EXPECT_EQ(Service::awakes, 2) << "the copy's own creation step ran";
    Frames(1);  // and is gone at the end of the next
    EXPECT_EQ(Live("Service"), 1u);
    EXPECT_EQ(Service::Instance(), first);
    int before = first->updates;
    Frames(3);
    EXPECT_EQ(first->updates, before + 3);

    engine_.LoadScene("Empty");
    Frames(2);
    EXPECT_EQ(Service::Instance(), first) << "it survives scene loads";
}

TEST_F(SingletonBases, InstanceMakesAPersistentObjectWhenThereIsNone) {
    ASSERT_TRUE(engine_.LoadSceneImmediately("Empty"));
    Service* made = Service::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject()->name, "Service");
    EXPECT_TRUE(made->gameObject()->persistent());
    EXPECT_EQ(Service::Instance(), made);
    engine_.LoadScene("Empty");
    Frames(2);
    EXPECT_EQ(Service::Instance(), made);
    EXPECT_GT(made->updates, 0);
}

TEST_F(SingletonBases, APlainSingletonFollowsTheNewestCopyAndKeepsDuplicates) {
    ASSERT_TRUE(engine_.LoadSceneImmediately("Menu"));
    Plain* first = Plain::Instance();
    ASSERT_NE(first, nullptr);
    Plain* second = engine_.CreateObject("Plain")->AddComponent<Plain>();
    EXPECT_EQ(Plain::Instance(), second);
    Frames(2);
    EXPECT_EQ(Live("Plain"), 2u);
    EXPECT_FALSE(second->gameObject()->persistent());
    // Held weakly: once destroyed, its address may come back for the next copy.
    engine::Ref<Plain> secondRef(second);
    engine_.LoadScene("Empty");
    Frames(2);
    EXPECT_EQ(Live("Plain"), 0u);
    // Gone with its scene, the instance reads as absent and a new one is made on request.
    Plain* made = Plain::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(secondRef) << "the newest copy went with its scene";
    EXPECT_EQ(engine::Ref<Plain>(made).get(), made) << "the one made is alive";
    EXPECT_EQ(Plain::awakes, 3) << "first, second, and the one made on request";
    EXPECT_EQ(Live("Plain"), 1u);
}

TEST_F(SingletonBases, AHumbleSingletonGivesWayToTheNewerCopy) {
    ASSERT_TRUE(engine_.LoadSceneImmediately("Empty"));
    Humble* older = engine_.CreateObject("Humble")->AddComponent<Humble>();
    Frames(3);
    Humble* newer = engine_.CreateObject("Humble")->AddComponent<Humble>();
    EXPECT_GT(newer->InitializationTime, older->InitializationTime);
    EXPECT_TRUE(newer->gameObject()->persistent());
    Frames(1);
    EXPECT_EQ(Live("Humble"), 1u);
    EXPECT_EQ(Humble::Instance(), newer);
    EXPECT_EQ(Humble::awakes, 2);

    // Copies made in the same moment are equals: neither gives way.
    Humble* twin = engine_.CreateObject("Humble")->AddComponent<Humble>();
    Humble* twin2 = engine_.CreateObject("Humble")->AddComponent<Humble>();
    EXPECT_EQ(twin->InitializationTime, twin2->InitializationTime);
    Frames(1);
    EXPECT_EQ(Live("Humble"), 2u) << "the two newest survive, the older one went";
}

}  // namespace
