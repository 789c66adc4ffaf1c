// The characters: loading the opponent's template once per song and placing it, the lane, idle,
// miss, eat and happy states of both, drawing order from animation events, and the sounds those
// events start.
#include "presentation/CharacterControl.h"
#include "presentation/CharacterLoadConfig.h"
#include "presentation/SoundsAnimEvent.h"

#include "platform/audio.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/resources.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace presentation;
namespace fs = std::filesystem;

namespace {

// Builds the JSON text of a one-layer animator controller: eight states of one frame each,
// starting in "idle", plus a transition from any state to "idle" on the trigger of that name.
// extraState is pasted straight after the last state, so a caller that passes one must start it
// with its own comma.
std::string Controller(const std::string& extraState = "") {
    std::string states;
    for (const char* s : {"idle", "left", "down", "up", "right", "miss", "eat", "happy"})
        states += fmt::format(R"({}{{"name":"{}","frames":[""]}})", states.empty() ? "" : ",", s);
    // Doubled braces come out of fmt as single literal ones; the two bare pairs before the closing
    // bracket take the joined states and the extra one.
    return fmt::format(
        R"({{"triggers":["idle"],"layers":[{{"name":"Base","defaultState":"idle","states":[{}{}],)"
        R"("transitions":[{{"from":"*","to":"idle","trigger":"idle"}}]}}]}})",
        states, extraState);
}

// Each test gets two character templates on disk, an opponent whose animator arrives only through
// LoadCharacter, and a player whose animator is wired by hand. The engine therefore starts with no
// opponent clone, and tests that need one load it first.
class CharacterTest : public ::testing::Test {
  protected:
    CharacterTest() {
        const char* data = std::getenv("GAME_DATA_DIR");
        // The process id keeps test processes running side by side out of each other's files.
        // Tests within one process reuse the same path, which is why it is cleared both here and
        // in the destructor.
        root = fs::path(data ? data : "/tmp") / fmt::format("characters-{}", getpid());
        fs::remove_all(root);
        // Its "sort" state moves sorting group 2 to order 5 as it starts.
        Write("chars/dad/dad.controller.json",
              Controller(R"(,{"name":"sort","frames":[""],"events":)"
                         R"([{"frame":0,"function":"OrderLayer","int":2,"float":5.9}]})"));
        // The template's own position (9, 9) differs from the config's (1, -1.5), so a clone that
        // kept its template's placement would be noticed.
        Write("chars/dad/dad.prefab.json",
              R"({"root":{"name":"dad","transform":{"position":[9,9,0]},"components":[)"
              R"({"type":"SpriteRenderer"},)"
              R"({"type":"Animator","fields":{"controller":"chars/dad/dad.controller"}},)"
              R"({"type":"CharacterLoadConfig","fields":{"localScaleConfig":[0.8,0.7,1],)"
              R"("localPositionConfig":[1,-1.5,0]}}]}})");
        // This one has no CharacterLoadConfig, but its position and scale are deliberately not the
        // defaults, so the test can tell that they are dropped on loading.
        Write("chars/plain/plain.controller.json", Controller());
        Write("chars/plain/plain.prefab.json",
              R"({"root":{"name":"plain","transform":{"position":[3,4,0],"scale":[2,2,2]},)"
              R"("components":[{"type":"Animator","fields":)"
              R"({"controller":"chars/plain/plain.controller"}}]}})");
        engine::Resources::SetRoot(root);
        engine::GameObject* anchor = engine.CreateObject("Opponent");
        // Off the origin, so a clone's local position and its world position cannot be mistaken
        // for each other.
        anchor->transform()->SetPosition({-4, 0, 0});
        opponent = anchor->AddComponent<CharacterControl>();
        engine::GameObject* player = engine.CreateObject("Player");
        playerAnimator = player->AddComponent<engine::Animator>();
        playerAnimator->SetController(engine::AnimatorController::Parse(Controller(), nullptr));
        mukbang = player->AddComponent<MukbangControl>();
        mukbang->animator.Reset(playerAnimator);
        runner.RunFrame();
    }
    // The body runs before the members are destroyed, so the engine still exists while the
    // resource root is reset and the files are removed.
    ~CharacterTest() override {
        engine::Resources::SetRoot({});
        fs::remove_all(root);
    }
    // An ofstream does not create directories, so the parents are made first. The temporary stream
    // closes at the end of its statement, so the file is complete when Write returns.
    void Write(const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    // Counts only the active children, unlike childCount(), which still includes a hidden clone
    // waiting for the end of the frame.
    int Clones() const {
        int n = 0;
        for (engine::Transform* child : opponent->transform()->children())
            n += child->gameObject()->activeSelf();
        return n;
    }

    fs::path root;
    // Must stay declared before the runner, which is constructed from it and has to be destroyed
    // first.
    engine::Engine engine;
    engine::HeadlessRunner runner{engine, 1.0 / 60};
    CharacterControl* opponent = nullptr;
    engine::Animator* playerAnimator = nullptr;
    MukbangControl* mukbang = nullptr;
};

TEST_F(CharacterTest, LoadingTwiceLeavesOneClonePlacedByItsConfig) {
    ASSERT_TRUE(opponent->LoadCharacter("dad"));
    // Kept only to compare addresses: the object is gone after the next frame and must not be
    // dereferenced then.
    engine::GameObject* first = opponent->character();
    ASSERT_TRUE(opponent->LoadCharacter("dad"));
    runner.RunFrame();  // the first clone goes at the end of the frame
    ASSERT_EQ(opponent->transform()->childCount(), 1);
    engine::Transform* clone = opponent->transform()->GetChild(0);
    EXPECT_NE(clone->gameObject(), first);
    EXPECT_EQ(clone->gameObject(), opponent->character());
    EXPECT_EQ(clone->localScale(), (engine::Vector3{0.8f, 0.7f, 1}));
    EXPECT_EQ(clone->localPosition(), (engine::Vector3{1, -1.5f, 0}));
    EXPECT_EQ(opponent->animator.get(), clone->gameObject()->GetComponent<engine::Animator>());

    // Without a config the clone sits at the anchor at its natural size.
    ASSERT_TRUE(opponent->LoadCharacter("plain"));
    EXPECT_EQ(Clones(), 1);  // the old one is hidden at once, destroyed at the frame's end
    runner.RunFrame();
    ASSERT_EQ(opponent->transform()->childCount(), 1);
    EXPECT_EQ(opponent->character()->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
    EXPECT_EQ(opponent->character()->transform()->localScale(), (engine::Vector3{1, 1, 1}));

    // A character with no template shows nothing and says which file is missing.
    EXPECT_FALSE(opponent->LoadCharacter("nobody"));
    // The failed load still gives up the previous character, and the frame lets that clone be
    // destroyed before the children are counted.
    runner.RunFrame();
    EXPECT_EQ(opponent->transform()->childCount(), 0);
    EXPECT_EQ(opponent->animator.get(), nullptr);
    opponent->Dance(1);  // and playing states on nothing is harmless
}

TEST_F(CharacterTest, EventsPlayTheirStatesOnBothCharacters) {
    ASSERT_TRUE(opponent->LoadCharacter("dad"));
    engine::Animator* a = opponent->animator.get();
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* opponentState;
        const char* playerState;
    };
    // The rows run in order on the same two characters, so each starts from the state the last one
    // left. That is how ignored calls show: Die leaves "eat" and "left" from the row above, and
    // the player's Eat leaves the "left" of its Dance(0).
    const Case cases[] = {
        {"dance 0", [&] { opponent->Dance(0), mukbang->Dance(0); }, "left", "left"},
        {"dance 1", [&] { opponent->Dance(1), mukbang->Dance(1); }, "down", "down"},
        {"dance 2", [&] { opponent->Dance(2), mukbang->Dance(2); }, "up", "up"},
        {"dance 3", [&] { opponent->Dance(3), mukbang->Dance(3); }, "right", "right"},
        {"dance 7", [&] { opponent->Dance(7), mukbang->Dance(7); }, "right", "right"},
        {"miss", [&] { opponent->Miss(), mukbang->Miss(); }, "miss", "miss"},
        {"idle", [&] { opponent->Idle(), mukbang->Idle(); }, "idle", "idle"},
        {"wait", [&] { opponent->Wait(), mukbang->Wait(); }, "eat", "idle"},
        {"eat", [&] { opponent->Dance(0), mukbang->Dance(0), opponent->Eat(), mukbang->Eat(); },
         "eat", "left"},
        {"die", [&] { opponent->Die(), mukbang->Die(); }, "eat", "left"},
        {"happy", [&] { opponent->Happy(); }, "happy", "left"},
    };
    // No frame runs between the call and the checks, so these calls must switch state at once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(a->currentStateName(), c.opponentState);
        EXPECT_EQ(playerAnimator->currentStateName(), c.playerState);
    }
    // The player's happy hands "idle" to the controller's transitions: no state of its own.
    mukbang->Dance(2);
    // A trigger is only acted on when the animator updates, so the state is still "up" until a
    // frame has run.
    mukbang->Happy();
    EXPECT_EQ(playerAnimator->currentStateName(), "up");
    runner.RunFrame();
    EXPECT_EQ(playerAnimator->currentStateName(), "idle");
}

TEST_F(CharacterTest, DrawingOrderAndPartsFromEventsAndTheDefaults) {
    std::vector<engine::SortingGroup*> groups;
    for (int i = 0; i < 3; ++i) {
        engine::GameObject* part = engine.CreateObject(fmt::format("part {}", i));
        groups.push_back(part->AddComponent<engine::SortingGroup>());
        opponent->sortings.emplace_back(groups.back());
        opponent->transforms.emplace_back(part->transform());
        // Both controls share the same three groups, so the loop below gives the second call a
        // different order to prove that it wrote too.
        mukbang->sortings.emplace_back(groups.back());
    }
    engine::AnimationEvent e;
    // The int picks the group and the float is the order, cut towards zero: 5.9 gives 5 and -1.5
    // gives -1, where rounding down would give -2. The player's call then uses f + 1, so 6.9 gives
    // 6 and -0.5 gives 0.
    for (auto [i, f, order] : {std::tuple{2, 5.9f, 5}, {2, -1.5f, -1}, {0, 3.0f, 3}}) {
        e.intParameter = i;
        e.floatParameter = f;
        opponent->OrderLayer(e);
        EXPECT_EQ(groups[static_cast<size_t>(i)]->sortingOrder, order);
        e.floatParameter = f + 1;
        mukbang->OrderLayer(e);
        EXPECT_EQ(groups[static_cast<size_t>(i)]->sortingOrder, static_cast<int>(f + 1));
    }
    e.intParameter = 9;  // out of range: reported, nothing changes
    opponent->OrderLayer(e);

    opponent->Hide(1);
    EXPECT_FALSE(opponent->transforms[1]->gameObject()->activeSelf());
    // An index below the list must be harmless as well.
    opponent->Hide(-1);
    // Puts each group at its index plus one and shows part 1 again, which was hidden above.
    opponent->ResetDefault();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(groups[static_cast<size_t>(k)]->sortingOrder, k + 1);
        EXPECT_TRUE(opponent->transforms[static_cast<size_t>(k)]->gameObject()->activeSelf());
    }

    // The loaded character's own animation events reach the controller's drawing order.
    ASSERT_TRUE(opponent->LoadCharacter("dad"));
    // The event sits on the clone's animator, while the groups are listed on the parent's control.
    // It fires during the frame, taking group 2 from the 3 set by ResetDefault to 5.
    opponent->animator->Play("sort");
    runner.RunFrame();
    EXPECT_EQ(groups[2]->sortingOrder, 5);
}

// At 60 frames a second the checks fall at 0.2, 0.3 and 0.6 s, on either side of the 0.25 s and
// 0.5 s delays and well clear of both, so the exact frame of the switch does not matter.
TEST_F(CharacterTest, IdleDelayWaitsGameTimeThenPlaysIdle) {
    ASSERT_TRUE(opponent->LoadCharacter("dad"));
    opponent->Dance(0);
    opponent->StartRoutine(opponent->idleDelay(0.5f));
    mukbang->Dance(3);
    mukbang->StartRoutine(mukbang->idleDelay(0.25f));
    runner.RunFrames(12);  // 0.2 s
    EXPECT_EQ(opponent->animator->currentStateName(), "left");
    EXPECT_EQ(playerAnimator->currentStateName(), "right");
    runner.RunFrames(6);
    EXPECT_EQ(playerAnimator->currentStateName(), "idle");
    EXPECT_EQ(opponent->animator->currentStateName(), "left");
    runner.RunFrames(18);
    EXPECT_EQ(opponent->animator->currentStateName(), "idle");
}

TEST(SoundsAnimEventTest, PlayRestartsItsSoundAndStopStopsIt) {
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 1.0 / 60);
    auto audio = engine::AudioSystem::CreateVirtual();
    audio->AttachTo(engine);
    engine::GameObject* o = engine.CreateObject("dancer");
    auto* sounds = o->AddComponent<SoundsAnimEvent>();
    auto* step = o->AddComponent<engine::AudioSource>();
    // One second of sound, so it is still playing after the 30 frames (0.5 s) run below.
    step->SetClip(engine::AudioClip::FromSamples(std::vector<float>(48000, 0.1f), 1, 48000, "s"));
    sounds->audioSources.emplace_back(step);
    runner.RunFrame();
    sounds->PlaySound(0);
    runner.RunFrames(30);
    EXPECT_GT(step->time(), 0.4);
    sounds->PlaySound(0);  // from the beginning again
    // Read without running a frame, so the restart itself must have moved the position back.
    EXPECT_LT(step->time(), 0.05);
    EXPECT_TRUE(step->isPlaying());
    sounds->StopSound(0);
    EXPECT_FALSE(step->isPlaying());
    sounds->PlaySound(3);  // no such sound: reported, nothing plays
    EXPECT_FALSE(step->isPlaying());
    audio->Detach();
}

}  // namespace
