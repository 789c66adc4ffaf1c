// Cloning object trees and prefabs: fields copied, references inside the tree moved to the copy
// and outside ones kept, private state fresh, and the clone waking by the engine's rules.
#include "platform/engine/DataComponents.h"
#include "platform/engine/Resources.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"
#include "platform/prefab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace engine;
using namespace enginetest;

namespace {

using Lines = std::vector<std::string>;

// Each test gets its own engine, builds a template in it, clones the template and compares the
// two. Trace() is shared between tests, and building a template already writes to it, because a
// component added outside a scene build wakes at once; tests that compare the trace clear it first
// where those lines would get in the way.
class InstantiateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Trace().clear();
        // Cloning copies registered component types only. Without this call the clones would lack
        // their NoteMover and Label.
        RegisterDataComponents();
    }

    // Shaped like the play screen's note template: a mover with a trail child and a caption,
    // aimed at a target outside the template.
    GameObject* MakeNoteTemplate() {
        target = engine.CreateObject("Target");
        target->transform()->SetPosition({0, -2, 0});
        GameObject* note = engine.CreateObject("NoteTemplate");
        // Trail sits one unit below the note, so its world position is (1, 4, 0) + (0, -1, 0) =
        // (1, 3, 0), which the clone tests check again on the copy.
        note->transform()->SetPosition({1, 4, 0});
        GameObject* trail = engine.CreateObject("Trail", note->transform());
        trail->transform()->SetLocalPosition({0, -1, 0});
        GameObject* caption = engine.CreateObject("Caption", note->transform());
        auto* label = caption->AddComponent<Label>();
        label->text = "Good";
        auto* mover = note->AddComponent<NoteMover>();
        mover->speed = 2.5f;
        mover->key = 3;
        mover->moveType = MoveType::Speed;
        mover->target.Reset(target->transform());
        mover->trail.Reset(trail);
        mover->label.Reset(label);
        // The asset gets its path and its loaded object together, so no asset resolver has to be
        // set for these tests.
        mover->sprite = Asset<FakeSprite>("sprites/arrow", std::make_shared<FakeSprite>());
        mover->waypoints = {{0, 1, 0}};
        mover->tags = {{"lane", "left"}};
        // Set away from its default, so that a clone showing 0 proves the field was left out of
        // the copy.
        mover->hits = 5;
        return note;
    }

    Engine engine;
    // Declared after engine because it is built from it: members are constructed in this order and
    // destroyed in reverse.
    HeadlessRunner runner{engine};
    // Null until MakeNoteTemplate runs; a test that compares against it has to build the template
    // first.
    GameObject* target = nullptr;
};

TEST_F(InstantiateTest, NoteCloneCopiesFieldsRemapsInsideReferencesAndKeepsOutsideOnes) {
    GameObject* note = MakeNoteTemplate();
    auto* original = note->GetComponent<NoteMover>();
    // Drops the lines the template wrote when its NoteMover was added, so that the later
    // comparison sees the clone's alone.
    Trace().clear();

    GameObject* clone = Instantiate(note);
    ASSERT_TRUE(clone);
    EXPECT_NE(clone, note);
    EXPECT_EQ(clone->name, "NoteTemplate");
    auto* mover = clone->GetComponent<NoteMover>();
    ASSERT_TRUE(mover);
    EXPECT_EQ(mover->speed, 2.5f);
    EXPECT_EQ(mover->key, 3);
    EXPECT_EQ(mover->moveType, MoveType::Speed);
    EXPECT_EQ(mover->target.get(), target->transform());  // outside: kept
    Transform* cloneTrail = clone->transform()->Find("Trail");
    ASSERT_TRUE(cloneTrail);
    EXPECT_EQ(mover->trail.get(), cloneTrail->gameObject());  // inside: the copy's own child
    EXPECT_NE(mover->trail.get(), original->trail.get());
    EXPECT_EQ(mover->label.get(),
              clone->transform()->Find("Caption")->gameObject()->GetComponent<Label>());
    EXPECT_EQ(mover->label->text, "Good");
    EXPECT_EQ(mover->sprite.get(), original->sprite.get());  // assets are shared
    EXPECT_EQ(mover->sprite.path, "sprites/arrow");
    EXPECT_EQ(mover->waypoints, original->waypoints);
    EXPECT_EQ(mover->tags, original->tags);
    EXPECT_EQ(mover->hits, 0);  // private state starts at its default
    // The template's mover has woken as well, so a count copied along with the fields would show
    // up here as 2.
    EXPECT_EQ(mover->awakeCount, 1);
    // Awake ran after the whole tree and its fields were in place.
    EXPECT_EQ(Trace(), (Lines{"NoteTemplate.Awake speed=2.500000 target=Target trail=Trail",
                              "NoteTemplate.OnEnable"}));
    // Without a parent the clone keeps the template's world placement.
    EXPECT_EQ(clone->transform()->position(), (Vector3{1, 4, 0}));
    EXPECT_EQ(cloneTrail->position(), (Vector3{1, 3, 0}));
    // The copy is independent of the template.
    mover->label->text = "Sick";
    EXPECT_EQ(original->label->text, "Good");
}

TEST_F(InstantiateTest, MenuCellCloneReferencesItsOwnLabels) {
    GameObject* cell = engine.CreateObject("Cell");
    auto* title = engine.CreateObject("Title", cell->transform())->AddComponent<Label>();
    auto* week = engine.CreateObject("Week", cell->transform())->AddComponent<Label>();
    GameObject* lock = engine.CreateObject("Lock", cell->transform());
    title->text = "Tutorial";
    week->text = "Week 1";
    auto* mc = cell->AddComponent<MenuCell>();
    mc->title.Reset(title);
    mc->week.Reset(week);
    mc->lockIcon.Reset(lock);
    // The last slot is empty on purpose: the copied list has to keep its length of 3 and an empty
    // reference at index 2, rather than skip the slot.
    mc->labels = {Ref<Label>(title), Ref<Label>(week), Ref<Label>()};
    mc->song.songId = 7;
    mc->song.week = "Week 1";
    GameObject* list = engine.CreateObject("List");
    list->transform()->SetPosition({10, 0, 0});
    // With the list at x 10, local and world placement differ. Keeping the cell's world position
    // under the list would give a local position of (-10, 2, 0); the expected (0, 2, 0) shows that
    // the local values are carried over.
    cell->transform()->SetLocalPosition({0, 2, 0});

    auto* copy = Instantiate(mc, list->transform());  // the typed form returns the counterpart
    ASSERT_TRUE(copy);
    GameObject* clone = copy->gameObject();
    EXPECT_EQ(clone->transform()->parent(), list->transform());
    EXPECT_EQ(clone->transform()->localPosition(), (Vector3{0, 2, 0}));  // local under a parent
    EXPECT_EQ(copy->title->gameObject()->transform()->parent(), clone->transform());
    EXPECT_EQ(copy->week->gameObject()->transform()->parent(), clone->transform());
    EXPECT_EQ(copy->lockIcon.get(), clone->transform()->Find("Lock")->gameObject());
    ASSERT_EQ(copy->labels.size(), 3u);
    EXPECT_EQ(copy->labels[0].get(), copy->title.get());
    EXPECT_EQ(copy->labels[1].get(), copy->week.get());
    EXPECT_FALSE(copy->labels[2]);
    EXPECT_EQ(copy->song.songId, 7);
    EXPECT_EQ(copy->song.week, "Week 1");
    EXPECT_EQ(copy->title->text, "Tutorial");
    // The template woke before its labels were set; the clone wakes with its own in place.
    EXPECT_EQ(Trace(), (Lines{"Cell.Awake title=none", "Cell.Awake title=Tutorial"}));
}

TEST_F(InstantiateTest, InactiveCloneWakesWhenFirstActivatedAndDisabledStaysDisabled) {
    GameObject* note = MakeNoteTemplate();
    note->SetActive(false);
    // Both switches are turned off, the object's and the component's, so the test can turn them on
    // one at a time in the clone and see which callback each one releases.
    note->GetComponent<NoteMover>()->SetEnabled(false);
    Trace().clear();

    GameObject* clone = Instantiate(note);
    EXPECT_FALSE(clone->activeSelf());
    EXPECT_TRUE(Trace().empty());
    auto* mover = clone->GetComponent<NoteMover>();
    EXPECT_FALSE(mover->enabled());
    clone->SetActive(true);
    // Activating the object wakes even a disabled component, so Awake is here without OnEnable.
    // That one waits for SetEnabled(true) below.
    EXPECT_EQ(Trace(), (Lines{"NoteTemplate.Awake speed=2.500000 target=Target trail=Trail"}));
    mover->SetEnabled(true);
    EXPECT_EQ(Trace().back(), "NoteTemplate.OnEnable");
}

TEST_F(InstantiateTest, PlacedClonesAndClonesOfClones) {
    GameObject* note = MakeNoteTemplate();
    // The given placement replaces the template's (1, 4, 0). A quarter turn about z takes the
    // trail's offset (0, -1) to (1, 0), so the trail ends at (7, 0) + (1, 0) = (8, 0); the
    // comparison has a tolerance because the rotation is computed in floats.
    GameObject* placed = Instantiate(note, Vector3{7, 0, 0}, Quaternion::Euler(0, 0, 90));
    EXPECT_EQ(placed->transform()->position(), (Vector3{7, 0, 0}));
    Vector3 trail = placed->transform()->Find("Trail")->position();
    EXPECT_NEAR(trail.x, 8, 1e-4);  // (0, -1) turned by 90°
    EXPECT_NEAR(trail.y, 0, 1e-4);

    GameObject* second = Instantiate(placed);
    auto* m2 = second->GetComponent<NoteMover>();
    // References have to be moved again on the second copy: the trail must be the child of
    // "second", not that of "placed" or of the template.
    EXPECT_EQ(m2->trail.get(), second->transform()->Find("Trail")->gameObject());
    EXPECT_EQ(m2->target.get(), target->transform());
    // An outside target destroyed later reads as absent in every clone.
    engine.Destroy(target);
    // Destroy takes effect at the end of the frame, so one frame has to run before the reference
    // reads as empty.
    runner.RunFrame();
    EXPECT_FALSE(m2->target);
}

TEST_F(InstantiateTest, AClonePlacedInsideItsOriginalCopiesTheTreeAsItWas) {
    GameObject* note = MakeNoteTemplate();
    // The clone becomes a child of the very tree being copied. If the copy walked the live child
    // list with the clone already attached, it would meet the clone itself; the counts of 3 and 2
    // show that the tree is taken as it stood before.
    GameObject* clone = Instantiate(note, note->transform());
    EXPECT_EQ(clone->transform()->parent(), note->transform());
    EXPECT_EQ(note->transform()->childCount(), 3);   // Trail, Caption and the clone
    EXPECT_EQ(clone->transform()->childCount(), 2);  // Trail and Caption only
    EXPECT_EQ(clone->GetComponent<NoteMover>()->trail->transform()->parent(), clone->transform());
}

TEST_F(InstantiateTest, UnregisteredComponentsAreLeftOutWithAnError) {
    // Local to this test, so RegisterDataComponents cannot know it. The clone is still made, with
    // the Label and without this component.
    class Unlisted : public Component {};
    GameObject* o = engine.CreateObject("Odd");
    o->AddComponent<Unlisted>();
    o->AddComponent<Label>()->text = "kept";
    // Has to exist before the clone is made, since the error is logged during Instantiate.
    LogCapture log;
    GameObject* clone = Instantiate(o);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Cloning 'Odd'"));
    EXPECT_FALSE(clone->GetComponent<Unlisted>());
    EXPECT_EQ(clone->GetComponent<Label>()->text, "kept");
    // A null source gives a null result. The cast is there because a bare nullptr does not say
    // which form of Instantiate is meant.
    EXPECT_FALSE(Instantiate(static_cast<GameObject*>(nullptr)));
}

// Builds the path from GAME_SOURCE_DIR, or from the working directory when the variable is unset.
// An empty name gives the data directory itself, which the resource loader test uses as its root.
std::filesystem::path DataFile(const char* name) {
    const char* root = std::getenv("GAME_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "tests/platform/engine/data" / name;
}

TEST_F(InstantiateTest, PrefabBuildsAFreshTreeEachTime) {
    auto prefab = Prefab::LoadFile(DataFile("note.prefab.json"));
    ASSERT_TRUE(prefab);
    EXPECT_TRUE(engine.objects().empty());  // a prefab lives in no scene
    GameObject* lane = engine.CreateObject("Lane");
    GameObject* a = Instantiate(prefab, lane->transform());
    // The call above passes the shared pointer and this one the prefab itself. Both forms build a
    // separate tree, so the two trails below have different parents.
    GameObject* b = Instantiate(*prefab, lane->transform());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(lane->transform()->childCount(), 2);
    auto* ma = a->GetComponent<NoteMover>();
    auto* mb = b->GetComponent<NoteMover>();
    EXPECT_EQ(ma->speed, 3);
    EXPECT_EQ(ma->trail->transform()->parent(), a->transform());
    EXPECT_EQ(mb->trail->transform()->parent(), b->transform());
    EXPECT_EQ(ma->label->text, "Good");
    // A clone of an instance behaves like any clone.
    GameObject* c = Instantiate(a);
    EXPECT_EQ(c->GetComponent<NoteMover>()->trail->transform()->parent(), c->transform());

    // Through an asset field, as content names prefabs.
    SetAssetResolver([&](std::type_index type, const std::string& path) -> std::shared_ptr<void> {
        // Type and path must both match; a null answer means the asset was not found.
        if (type == typeid(Prefab) && path == "notes/arrow")
            return prefab;
        return nullptr;
    });
    Asset<Prefab> asset("notes/arrow");
    ASSERT_TRUE(asset.Resolve());
    EXPECT_TRUE(Instantiate(asset));
    // The resolver holds a reference to the local prefab, so it has to be cleared before this test
    // returns. The missing-prefab check below also runs without a resolver.
    SetAssetResolver(nullptr);

    std::string error;
    // The second argument names the source and is put in front of the error text. "objects" is not
    // the "root" that a prefab needs, so Parse returns nothing.
    EXPECT_FALSE(Prefab::Parse(R"({"objects": []})", "scene.json", &error));
    EXPECT_NE(error.find("scene.json: a prefab file holds one object under \"root\""),
              std::string::npos)
        << error;
    LogCapture log;
    // With no resolver set, the path cannot be resolved: Instantiate returns null and logs the
    // path instead of stopping the program.
    EXPECT_FALSE(Instantiate(Asset<Prefab>("notes/none")));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "the prefab 'notes/none' is missing"));
}

}  // namespace

namespace {

TEST_F(InstantiateTest, PrefabsLoadThroughTheResourceLoader) {
    // Resource names are relative to this directory, so "note" below gives the prefab whose root
    // object is called "Arrow".
    Resources::SetRoot(DataFile(""));
    Prefab::RegisterLoader();
    // Sends asset fields through the same loader as direct loads. That is why field.Resolve()
    // gives the very prefab that Resources::Load returned, not a second copy.
    SetAssetResolver([](std::type_index type, const std::string& path) {
        return Resources::LoadOfType(type, path);
    });
    auto prefab = Resources::Load<Prefab>("note");
    ASSERT_TRUE(prefab);
    EXPECT_EQ(Resources::Load<Prefab>("note"), prefab);  // cached and shared
    Asset<Prefab> field("note");
    EXPECT_EQ(field.Resolve(), prefab);
    GameObject* arrow = Instantiate(field);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->name, "Arrow");
    // The resolver and the loader belong to no Engine and would outlast the fixture, so the test
    // takes both back itself.
    SetAssetResolver(nullptr);
    Resources::UnregisterLoader(AssetKind::Prefab);
}

}  // namespace
