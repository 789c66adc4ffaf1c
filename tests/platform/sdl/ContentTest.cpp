// Content authoring: every drawing, interface and animation component is placed by name in scene
// files, its pictures, fonts and controllers load through the resource loader, content-bound
// events call methods, and clones keep all of it.
#include "platform/animation/Animator.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Instantiate.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneFile.h"
#include "platform/render.h"
#include "platform/sdl/SdlFixture.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace engine;
using engine::testing::SdlFixture;

namespace {

// Looks up each type by the name scene files use, then checks that a fresh instance lists the
// named field. Renaming a component or one of these fields breaks content that refers to it, and
// this table catches that.
TEST(ComponentNamesTest, EveryComponentIsRegisteredWithTheFieldsContentSets) {
    struct Case {
        const char* type;
        const char* field;
    };
    const Case cases[] = {
        {"SpriteRenderer", "sprite"},
        {"SortingGroup", "sortingOrder"},
        {"Camera", "orthographicSize"},
        {"ParticleEffect", "sprite"},
        {"Canvas", "sortingOrder"},
        {"RectTransform", "anchorMin"},
        {"Image", "sprite"},
        {"Text", "font"},
        {"Button", "onClick"},
        {"ScrollRect", "content"},
        {"HorizontalLayout", "spacing"},
        {"VerticalLayout", "spacing"},
        {"KeyBinding", "keys"},
        {"PauseAction", "onPause"},
        {"Animator", "controller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const ComponentType* type = ComponentRegistry::Find(c.type);
        // Fatal, because the pointer is dereferenced next; a missing type therefore ends the whole
        // test and later table rows go unchecked.
        ASSERT_NE(type, nullptr);
        // Fields are listed from a live object, so an instance is created just to be inspected,
        // without attaching it to a game object here.
        auto probe = type->create();
        auto fields = ListFields(type->Of(*probe));
        EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [&](const NamedValue& f) {
            return std::string(f.name) == c.field;
        }));
    }
}

// The scene shared by the tests below. Ids let one part refer to another: both the button's
// onClick and the pause action's onPause hold a ref to 5, the particle effect on Sparks. That
// effect has playOnEnable off, so its particle count stays at zero until a binding calls Play,
// which then emits its burst of 5.
constexpr const char* kScene = R"({"objects": [
  {"id": 1, "name": "Note", "components": [
    {"type": "SortingGroup", "fields": {"sortingOrder": 3}},
    {"type": "SpriteRenderer", "id": 2,
     "fields": {"sprite": "sprites/demo/note", "color": [1, 0, 0, 0.5], "sortingOrder": 1}}]},
  {"id": 3, "name": "Dancer", "components": [
    {"type": "SpriteRenderer", "fields": {"sprite": "sprites/demo/dancer#left"}},
    {"type": "Animator", "fields": {"controller": "animations/dancer.controller"}}]},
  {"id": 4, "name": "Sparks", "components": [
    {"type": "ParticleEffect", "id": 5,
     "fields": {"sprite": "sprites/demo/spark", "playOnEnable": false, "burstCount": 5}}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
    {"name": "Pad", "components": [
      {"type": "RectTransform", "fields": {"sizeDelta": [170, 170]}},
      {"type": "Image", "fields": {"sprite": "sprites/demo/lane"}},
      {"type": "Button", "fields": {"onClick": [{"target": {"ref": 5}, "method": "Play"}]}},
      {"type": "KeyBinding", "fields": {"keys": ["D", "Left"]}}]},
    {"name": "Label", "components": [
      {"type": "RectTransform"},
      {"type": "Text", "fields": {"text": "Ready", "font": "fonts/DejaVuSans"}}]},
    {"name": "Pause", "components": [
      {"type": "PauseAction", "fields": {"onPause": [{"target": {"ref": 5}, "method": "Clear"}]}}]}
  ]}
]})";

class SceneContentTest : public SdlFixture {
  protected:
    // Builds the scene anew for each test, so particles or clones made by one test do not reach
    // the next. The base SetUp runs before the engine is used.
    void SetUp() override {
        SdlFixture::SetUp();
        // Must exist before parsing starts, so that messages from both Parse and Build are
        // captured.
        LogCapture log;
        auto doc = SceneDocument::Parse(kScene, "content.scene.json");
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a scene that failed to parse.
        ASSERT_NE(doc, nullptr);
        doc->Build(engine);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty capture in a passing run. It shows the first captured line, whatever its level.
        EXPECT_FALSE(log.Contains(LogLevel::Warning, "")) << log.Lines().front().text;
        EXPECT_FALSE(log.Contains(LogLevel::Error, ""));
    }
    // Finds a component by its object's name. An unknown name gives null, so callers can assert on
    // the result before using it.
    template <class T>
    T* On(const char* object) {
        GameObject* o = engine.Find(object);
        return o ? o->GetComponent<T>() : nullptr;
    }
};

TEST_F(SceneContentTest, AssetFieldsLoadPicturesAtlasEntriesAndFonts) {
    auto* note = On<SpriteRenderer>("Note");
    ASSERT_NE(note, nullptr);
    // The field must hold a loaded sprite, as a path alone would not show that the resource loader
    // found the picture. The path is checked separately below.
    ASSERT_TRUE(note->sprite);
    EXPECT_EQ(note->sprite.path, "sprites/demo/note");
    EXPECT_EQ(note->sprite->name(), "note");
    EXPECT_EQ(note->sortingOrder, 1);
    // Exact comparison works here because 0.5 has an exact binary float value.
    EXPECT_EQ(note->color.a, 0.5f);

    ASSERT_TRUE(On<ParticleEffect>("Sparks")->sprite);
    GameObject* pad = engine.Find("Pad");
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(pad->GetComponent<Image>()->sprite);
    EXPECT_EQ(pad->GetComponent<Image>()->sprite->name(), "lane");
    EXPECT_EQ(pad->GetComponent<KeyBinding>()->keys, (std::vector<std::string>{"D", "Left"}));
    GameObject* label = engine.Find("Label");
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->GetComponent<Text>()->font);
    EXPECT_EQ(label->GetComponent<Text>()->font->name(), "DejaVuSans");
}

TEST_F(SceneContentTest, AnimatorPlaysTheControllerItsFileNames) {
    auto* dancer = On<SpriteRenderer>("Dancer");
    auto* animator = On<Animator>("Dancer");
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->controller(), nullptr);
    // The scene file gives the renderer the atlas entry "left". One frame lets the animator enter
    // its default state and replace that sprite with "idle".
    Frame();
    EXPECT_EQ(animator->currentStateName(), "idle");
    EXPECT_EQ(dancer->sprite->name(), "idle");  // the atlas entry the default state shows
    animator->SetTrigger("up");
    // The state is read only after another frame, in which the animator acts on the trigger.
    Frame();
    EXPECT_EQ(animator->currentStateName(), "up");
    EXPECT_EQ(dancer->sprite->name(), "up");

    // A second animator on the same file shares the parsed controller.
    GameObject* copy = Instantiate(dancer->gameObject());
    ASSERT_NE(copy, nullptr);
    // Compares the controllers by identity, so a separately parsed controller with equal contents
    // would fail.
    EXPECT_EQ(copy->GetComponent<Animator>()->controller(), animator->controller());
}

TEST_F(SceneContentTest, ContentBoundButtonAndPauseCallsReachTheirTargets) {
    auto* sparks = On<ParticleEffect>("Sparks");
    auto* button = engine.Find("Pad")->GetComponent<Button>();
    PointerEventData e;
    // Sends the full press sequence by hand. The click calls Play through the ref to 5, and as no
    // frame runs in between, none of the 5 particles has aged when they are counted.
    button->OnPointerDown(e);
    button->OnPointerUp(e);
    button->OnPointerClick(e);
    EXPECT_EQ(sparks->particleCount(), 5);
    // Takes only the engine, so the PauseAction in the scene has to be reached without naming it;
    // its binding calls Clear and the count drops from 5 to 0.
    PauseAction::Trigger(engine);
    EXPECT_EQ(sparks->particleCount(), 0);
}

TEST_F(SceneContentTest, ClonesKeepSpritesFontsAndBindings) {
    auto* note = On<SpriteRenderer>("Note");
    // A sprite set by code has no path; the clone keeps it all the same.
    auto* codeSet = engine.CreateObject("CodeSet")->AddComponent<SpriteRenderer>();
    // Hands over the loaded sprite without the path it came from, which gives the second case: a
    // picture that could not be loaded again by name.
    codeSet->sprite = note->sprite.shared();
    EXPECT_TRUE(codeSet->sprite.path.empty());

    for (SpriteRenderer* original : {note, codeSet}) {
        SCOPED_TRACE(original->gameObject()->name);
        auto* clone = Instantiate(original);
        ASSERT_NE(clone, nullptr);
        // The clone must hold the same sprite, and the next check covers the path separately,
        // because for the code-set case the path alone could not restore the picture.
        EXPECT_EQ(clone->sprite, original->sprite);
        EXPECT_EQ(clone->sprite.path, original->sprite.path);
        EXPECT_EQ(clone->color.a, original->color.a);
    }
    // Cloning the game object brings along the renderer's sibling components, with the sorting
    // order of 3 from the scene file.
    EXPECT_EQ(Instantiate(note->gameObject())->GetComponent<SortingGroup>()->sortingOrder, 3);

    GameObject* canvas = engine.Find("Canvas");
    GameObject* copy = Instantiate(canvas);
    ASSERT_NE(copy, nullptr);
    // Searches below the copy's own transform, because the original Pad and Label still exist
    // under the same names and a search of the whole engine could return those.
    Transform* pad = copy->transform()->Find("Pad");
    Transform* label = copy->transform()->Find("Label");
    ASSERT_TRUE(pad && label);
    EXPECT_EQ(pad->gameObject()->GetComponent<Image>()->sprite,
              engine.Find("Pad")->GetComponent<Image>()->sprite);
    EXPECT_TRUE(label->gameObject()->GetComponent<Text>()->font);
    // The binding points outside the copied tree, so it stays on the original effect.
    PointerEventData e;
    // The click on the cloned button must raise the count on the original Sparks from 0 to 5; a
    // binding lost in cloning would leave it at 0.
    pad->gameObject()->GetComponent<Button>()->OnPointerClick(e);
    EXPECT_EQ(On<ParticleEffect>("Sparks")->particleCount(), 5);
}

}  // namespace
