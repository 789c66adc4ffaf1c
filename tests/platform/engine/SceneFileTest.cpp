// Scene and prefab files: the sample files load with every field, reference and asset in place
// before Awake; bad files are refused whole, naming the file, the place and the reason, and one
// nested too deep is refused before anything walks it.
#include "platform/engine/DataComponents.h"
#include "platform/engine/SceneFile.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace engine;
using namespace enginetest;

namespace {

// Scene text is parsed into a document that can be built into an engine, and the tests check the
// resulting objects, the log and the error texts. The fixture registers the component types and an
// asset resolver first, because parsing looks types up by name and sprite fields need assets.
// Loading by scene name, loading a file directly and building a document by hand are all covered.
// Later tests use the same component registry to call methods by name, directly and from events
// bound in a file. Sample files are found under GAME_SOURCE_DIR, or the working directory if it is
// unset.
std::filesystem::path DataFile(const char* name) {
    const char* root = std::getenv("GAME_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "tests/platform/engine/data" / name;
}

class SceneFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Trace().clear();
        // This has to come before any parsing: a file naming an unregistered component type is
        // refused whole.
        RegisterDataComponents();
        // Stands in for real asset loading: it makes a sprite that remembers its path, and gives
        // null for other types or for paths starting with "missing", which lets a test ask for an
        // absent asset by name.
        SetAssetResolver(
            [](std::type_index type, const std::string& path) -> std::shared_ptr<void> {
                if (type != typeid(FakeSprite) || path.starts_with("missing"))
                    return nullptr;
                return std::make_shared<FakeSprite>(FakeSprite{path});
            });
    }
    // The resolver is set through a free function and is not part of the engine, so it is taken
    // away again after each test.
    void TearDown() override { SetAssetResolver(nullptr); }

    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(SceneFileTest, SampleSceneLoadsWithFieldsReferencesAndAssetsBeforeAwake) {
    RegisterSceneFile(engine, "Sample", DataFile("sample.scene.json"));
    LogCapture log;
    ASSERT_TRUE(engine.LoadSceneImmediately("Sample"));
    EXPECT_FALSE(log.Contains(LogLevel::Error, ""))
        << (log.Lines().empty() ? "" : log.Lines()[0].text);

    GameObject* target = engine.Find("Target");
    GameObject* note = engine.Find("Note");
    // The pointers are used without further checks below, so the test has to end here if either
    // object is absent.
    ASSERT_TRUE(target && note);
    EXPECT_EQ(target->tag, "Finish");
    auto* mover = note->GetComponent<NoteMover>();
    ASSERT_TRUE(mover);
    EXPECT_EQ(mover->speed, 2);
    EXPECT_EQ(mover->key, 3);
    EXPECT_EQ(mover->moveType, MoveType::Speed);
    EXPECT_TRUE(mover->mustHit);
    EXPECT_EQ(mover->target.get(), target->transform());
    // The field holds a game object, so the reference must give the object itself, not one of its
    // components.
    EXPECT_EQ(mover->trail.get(), note->transform()->Find("Trail")->gameObject());
    // An object id given to a component field takes that object's component.
    EXPECT_EQ(mover->label.get(),
              note->transform()->Find("Caption")->gameObject()->GetComponent<Label>());
    EXPECT_EQ(mover->label->text, "Sick!");
    EXPECT_EQ(mover->label->color, (Color{1, 0.5f, 0, 1}));
    ASSERT_TRUE(mover->sprite);
    EXPECT_EQ(mover->sprite->path, "sprites/arrow");
    EXPECT_EQ(mover->waypoints, (std::vector<Vector3>{{0, 1, 0}, {0, 2, 0}}));
    EXPECT_EQ(mover->tags.at("lane"), "left");

    Transform* t = note->transform();
    EXPECT_EQ(t->localPosition(), (Vector3{1, 4, 0}));
    EXPECT_NEAR(t->localEulerAngles().z, 90, 1e-3);
    EXPECT_EQ(t->localScale(), (Vector3{2, 2, 1}));
    Vector3 trailWorld = t->Find("Trail")->position();  // rotated 90° and scaled by 2
    // Note stands at (1, 4), so the trail has to be 2 units along x from it: the parent's scale
    // and rotation both enter a child's world position. The rotation brings rounding, hence the
    // tolerance.
    EXPECT_NEAR(trailWorld.x, 3, 1e-4);
    EXPECT_NEAR(trailWorld.y, 4, 1e-4);

    // Awake saw the fields, including the reference forward to a later object.
    ASSERT_FALSE(Trace().empty());
    EXPECT_EQ(Trace()[0], "Note.Awake speed=2.000000 target=Target trail=Trail");
    // The disabled component woke but was not enabled.
    EXPECT_NE(std::find(Trace().begin(), Trace().end(),
                        "Paused.Awake speed=1.000000 target=none trail=none"),
              Trace().end());
    EXPECT_EQ(std::find(Trace().begin(), Trace().end(), "Paused.OnEnable"), Trace().end());

    // The inactive cell wakes when first activated, with its own labels in place.
    GameObject* cell = nullptr;
    // The walk covers inactive objects as well, and the cell is one, as the next checks confirm.
    for (auto& o : engine.objects())
        if (o->name == "Cell")
            cell = o.get();
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->activeSelf());
    auto* mc = cell->GetComponent<MenuCell>();
    EXPECT_EQ(mc->title->text, "Tutorial");
    EXPECT_EQ(mc->week->text, "Week 1");
    EXPECT_EQ(mc->lockIcon->tag, "Lock");
    EXPECT_EQ(mc->song.songId, 4);
    EXPECT_FALSE(mc->song.week);
    ASSERT_EQ(mc->labels.size(), 2u);
    // The list entry and the single field name the same label and must lead to the same component,
    // not to two copies.
    EXPECT_EQ(mc->labels[1].get(), mc->week.get());
    Trace().clear();
    cell->SetActive(true);
    // The fields were already filled when the scene loaded, but Awake waited for the activation.
    // The exact list also shows that it ran once.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"Cell.Awake title=Tutorial"}));
}

TEST_F(SceneFileTest, SamplePrefabBuildsUnderAParent) {
    auto doc = SceneDocument::LoadFile(DataFile("note.prefab.json"));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->isPrefab());
    GameObject* lane = engine.CreateObject("Lane");
    // The lane is moved before the build. The root ends at (5, 4, 0), the lane's x of 5 plus its
    // own y of 4, so positions in the file are relative to the parent.
    lane->transform()->SetPosition({5, 0, 0});
    std::vector<GameObject*> roots = doc->Build(engine, lane->transform());
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->transform()->parent(), lane->transform());
    EXPECT_EQ(roots[0]->transform()->position(), (Vector3{5, 4, 0}));
    auto* mover = roots[0]->GetComponent<NoteMover>();
    EXPECT_EQ(mover->trail->name, "Trail");
    EXPECT_EQ(mover->label->text, "Good");
    // A second build is a separate tree.
    std::vector<GameObject*> again = doc->Build(engine);
    ASSERT_EQ(again.size(), 1u);
    // References are resolved anew for each build; the second mover would otherwise point at the
    // first tree's trail.
    EXPECT_NE(again[0]->GetComponent<NoteMover>()->trail.get(), mover->trail.get());
}

TEST_F(SceneFileTest, MissingAssetsAndUnknownFieldsAreLoggedButLoad) {
    LogCapture log;
    auto doc = SceneDocument::Parse(R"({"objects": [{"name": "N", "components": [
        {"type": "NoteMover", "fields": {"sprite": "missing/arrow", "sped": 3}}]}]})",
                                    "warn.scene.json");
    ASSERT_TRUE(doc);
    // The misspelt field is reported by parsing, before anything is built, and the document is
    // still usable.
    EXPECT_TRUE(log.Contains(
        LogLevel::Warning, "warn.scene.json: object 'N', component 'NoteMover': no field 'sped'"));
    doc->Build(engine);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "field 'sprite': no asset at 'missing/arrow'"));
    auto* mover = engine.Find("N")->GetComponent<NoteMover>();
    // The field keeps the path it was given even though it holds no asset, so it tests false while
    // still telling what was wanted.
    EXPECT_EQ(mover->sprite.path, "missing/arrow");
    EXPECT_FALSE(mover->sprite);
}

TEST_F(SceneFileTest, BadFilesAreRefusedWholeNamingFilePlaceAndReason) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Each text is meant to fail for one reason, and the second string is a part of the message.
    // In the first, the trailing comma is the 26th character, so the error falls on the closing
    // brace at column 27. Nested objects are named by their path, as in 'A/B', and a component
    // without a type by its index, as in '#0'. References are checked here too, so an unknown id
    // is found without building.
    const Case cases[] = {
        {R"({"objects": [{"name": "A",})", "bad.scene.json: line 1, column 27: syntax error"},
        {R"([])", "bad.scene.json: expected an object"},
        {R"({})", "needs exactly one of"},
        {R"({"objects": [], "root": {}})", "needs exactly one of"},
        {R"({"objects": {}})", "\"objects\" must be an array"},
        {R"({"objects": [], "extra": 1})", "unknown key 'extra'"},
        {R"({"objects": [5]})", "objects[0]: expected an object, got an integer"},
        {R"({"objects": [{"name": 5}]})", "the name must be a string"},
        {R"({"objects": [{"name": "A", "childs": []}]})", "object 'A': unknown key 'childs'"},
        {R"({"objects": [{"name": "A", "active": 1}]})",
         "object 'A': 'active' must be true or false"},
        {R"({"objects": [{"name": "A", "tag": null}]})", "object 'A': the tag must be a string"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "transform": {"position": "up"}}]}]})",
         "object 'A/B': field 'transform.position': expected an object or an array of numbers, got "
         "a string"},
        {R"({"objects": [{"name": "A", "transform": {"spin": 1}}]})",
         "unknown transform key 'spin'"},
        {R"({"objects": [{"name": "A", "transform": {"rotation": [0,0,0,1], "euler": [0,0,0]}}]})",
         "both 'rotation' and 'euler'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Sprite"}]}]})",
         "object 'A', component 'Sprite': unknown component type 'Sprite'"},
        {R"({"objects": [{"name": "A", "components": [{"fields": {}}]}]})",
         "object 'A', component #0: the component needs a \"type\" string"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Label", "fields": []}]}]})",
         "'fields' must be an object"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Label", "fields": {"text": 3}}]}]})",
         "bad.scene.json: object 'A', component 'Label': field 'text': expected a string, got an "
         "integer"},
        {R"({"objects": [{"id": 1, "name": "A"}, {"id": 1, "name": "B"}]})",
         "object 'B': id 1 is also used by object 'A'"},
        {R"({"objects": [{"id": "one", "name": "A"}]})", "the id must be an integer"},
        {R"({"objects": [{"name": "A", "components": [{"type": "NoteMover", "fields": {"target": {"ref": 9}}}]}]})",
         "field 'target': no object or component has id 9"},
        {R"({"objects": [{"name": "A", "components": [{"type": "NoteMover", "fields": {"target": 9}}]}]})",
         "field 'target': expected {\"ref\": id} or null"},
        {R"({"objects": [{"id": 2, "name": "L"}, {"name": "A", "components": [{"type": "NoteMover", "fields": {"label": {"ref": 2}}}]}]})",
         "field 'label': object 'L' (id 2) is not of the field's component type and has none of "
         "it"},
        {R"({"objects": [{"name": "A", "components": [{"type": "NoteMover", "id": 3}, {"type": "MenuCell", "fields": {"title": {"ref": 3}}}]}]})",
         "field 'title': object 'A', component 'NoteMover' (id 3) is not of the field's component "
         "type"},
        {R"({"objects": [{"name": "A", "components": [{"type": "NoteMover", "fields": {"sprite": 1}}]}]})",
         "field 'sprite': expected a resource path, got an integer"},
    };
    for (const Case& c : cases) {
        // A new string for each case, so an earlier message cannot satisfy a later check.
        std::string error;
        EXPECT_FALSE(SceneDocument::Parse(c.text, "bad.scene.json", &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << "\n -> " << error;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the file's name.
        EXPECT_EQ(error.rfind("bad.scene.json", 0), 0u) << error;
    }
}

TEST_F(SceneFileTest, ADeeplyNestedFileIsRefusedBeforeAnEditWalksIt) {
    const char* data = std::getenv("GAME_DATA_DIR");
    const std::filesystem::path file =
        std::filesystem::path(data ? data : "/tmp") / ("deep-" + std::to_string(getpid()) + ".scene.json");
    std::ofstream(file) << R"({"objects": [{"name": "A", "tag": )" << std::string(20000, '[')
                        << std::string(20000, ']') << "}]}";
    bool edited = false;
    std::string error;
    EXPECT_EQ(SceneDocument::LoadFile(file, &error, [&](nlohmann::json&) { edited = true; }),
              nullptr);
    EXPECT_FALSE(edited);
    EXPECT_NE(error.find("nested deeper than 200 levels"), std::string::npos) << error;
    std::filesystem::remove(file);
}

TEST_F(SceneFileTest, ABadSceneFileBuildsNothingAndIsLogged) {
    auto file =
        std::filesystem::path(std::getenv("GAME_DATA_DIR") ? std::getenv("GAME_DATA_DIR") : ".") /
        "broken.scene.json";
    // Opening an output stream does not create missing folders.
    std::filesystem::create_directories(file.parent_path());
    {
        // The inner block closes the stream, so the text is on disk before the file is loaded.
        std::ofstream out(file);
        // The first object is valid and comes before the bad one. If building began before the
        // whole file was checked, it would be left in the scene.
        out << R"({"objects": [{"name": "Fine"}, {"name": "Bad", "components": [{"type": "Nope"}]}]})";
    }
    RegisterSceneFile(engine, "Broken", file);
    LogCapture log;
    // Loading by name still succeeds when the file is bad: the result is an empty scene and an
    // error in the log. LoadSceneFile, called directly below, returns false instead.
    EXPECT_TRUE(engine.LoadSceneImmediately("Broken"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "broken.scene.json: object 'Bad', component 'Nope'"));
    EXPECT_TRUE(engine.objects().empty());
    EXPECT_FALSE(LoadSceneFile(engine, file.parent_path() / "absent.scene.json"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "absent.scene.json: cannot be read"));
    // This device can be opened and never reaches an end, so it has to be refused by its file type
    // and not by reading it.
    EXPECT_FALSE(LoadSceneFile(engine, "/dev/zero"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "/dev/zero: is not a regular file"));
    // A folder gets a reason of its own, different from that for other things that are not regular
    // files.
    EXPECT_FALSE(LoadSceneFile(engine, file.parent_path()));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "is a folder, not a scene file"));
}

TEST_F(SceneFileTest, BindableMethodsAreCalledByName) {
    GameObject* o = engine.CreateObject("N");
    auto* mover = o->AddComponent<NoteMover>();
    GameObject* other = engine.CreateObject("Other");
    MethodArgument arg;
    arg.kind = ArgKind::Int;
    arg.intValue = 2;
    EXPECT_TRUE(ComponentRegistry::Invoke(*mover, "SetKey", arg));
    EXPECT_EQ(mover->key, 2);
    // Resetting the whole argument clears the integer, so each call carries only the value that
    // its kind names.
    arg = {};
    arg.kind = ArgKind::Float;
    arg.floatValue = 4;
    EXPECT_TRUE(ComponentRegistry::Invoke(*mover, "Scale", arg));
    EXPECT_EQ(mover->speed, 4);
    arg = {};
    arg.kind = ArgKind::String;
    arg.stringValue = "hi";
    Trace().clear();
    EXPECT_TRUE(ComponentRegistry::Invoke(*mover, "Say", arg));
    EXPECT_EQ(Trace(), (std::vector<std::string>{"say hi"}));
    arg = {};
    arg.kind = ArgKind::Object;
    arg.objectValue = other->transform();
    EXPECT_TRUE(ComponentRegistry::Invoke(*mover, "Follow", arg));
    EXPECT_EQ(mover->target.get(), other->transform());

    LogCapture log;
    // The kind stays Object and only the pointer changes, so the refusal of Follow comes from the
    // object's actual type. SetKey then fails because it takes an integer.
    arg.objectValue = other;  // a GameObject is not a Transform
    EXPECT_FALSE(ComponentRegistry::Invoke(*mover, "Follow", arg));
    EXPECT_FALSE(ComponentRegistry::Invoke(*mover, "SetKey", arg));
    EXPECT_FALSE(ComponentRegistry::Invoke(*mover, "Fly"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "has no method 'Fly'"));
    // Hide takes no argument, so the call needs none. It acts on the component's own object, which
    // becomes inactive.
    EXPECT_TRUE(ComponentRegistry::Invoke(*mover, "Hide"));
    EXPECT_FALSE(o->activeSelf());
    std::vector<std::string> names;
    for (const MethodInfo& m : ComponentRegistry::Methods(*mover))
        names.push_back(m.name);
    // The comparison includes the order, so a change in the order in which methods are listed
    // fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"Hide", "SetKey", "Scale", "Say", "Follow"}));
}

TEST_F(SceneFileTest, ContentBindsEventsToMethodsByName) {
    auto doc = SceneDocument::Parse(R"({"objects": [
        {"id": 1, "name": "Aim"},
        {"name": "Note", "components": [{"type": "NoteMover", "id": 2}]},
        {"name": "Button", "components": [{"type": "Clicker", "fields": {"onClick": [
            {"target": {"ref": 2}, "method": "SetKey", "intArgument": 2},
            {"target": {"ref": 2}, "method": "Say", "stringArgument": "hi"},
            {"target": {"ref": 2}, "method": "Follow", "objectArgument": {"ref": 1}},
            {"target": {"ref": 2}, "method": "Fly"},
            {"target": null, "method": "Hide"}
        ]}}]}]})",
                                    "buttons.scene.json");
    ASSERT_TRUE(doc);
    doc->Build(engine);
    auto* mover = engine.Find("Note")->GetComponent<NoteMover>();
    // Clearing the trace and starting the capture after the build leaves only what the click
    // causes.
    Trace().clear();
    LogCapture log;
    // One click goes through all five entries: three calls that work, each with its argument under
    // a different key, one unknown method and one entry without a target.
    engine.Find("Button")->GetComponent<Clicker>()->Click();
    EXPECT_EQ(mover->key, 2);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"say hi"}));
    EXPECT_EQ(mover->target.get(), engine.Find("Aim")->transform());  // the object's transform
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "has no method 'Fly'"));
    // Fly accounts for the single line; a second would mean that the entry with the null target
    // had been reported as well.
    EXPECT_EQ(log.Count("no method"), 1u);  // the call without a target is skipped quietly
}

TEST_F(SceneFileTest, TheRegistrationMacroNamesTypesWithoutTheirNamespace) {
    const ComponentType* spinner = ComponentRegistry::Find("Spinner");
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->name, "Spinner");
    EXPECT_EQ(ComponentRegistry::Find("Label")->type, std::type_index(typeid(Label)));
    // The short name is the only key; the full name with its namespace finds nothing.
    EXPECT_FALSE(ComponentRegistry::Find("enginetest::Label"));
    // A single "root" in place of "objects" makes this a prefab, and the root needs no name.
    auto doc = SceneDocument::Parse(
        R"({"root": {"components": [{"type": "Spinner", "fields": {"turnsPerSecond": 3}}]}})",
        "spin.prefab.json");
    ASSERT_TRUE(doc);
    GameObject* o = doc->Build(engine).at(0);
    // The component from the file was added last, so it is at the back of the list. Its fields are
    // read through the registry, without using its C++ type.
    std::vector<NamedValue> fields = ComponentRegistry::Fields(*o->components().back());
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(std::string(fields[0].name), "turnsPerSecond");
    EXPECT_EQ(ReadFloat(fields[0].value), 3.0);
}

}  // namespace
