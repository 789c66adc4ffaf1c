// Feeds arbitrary text to the scene and prefab loader; whatever loads is built, cloned and run
// for a frame, so references, assets and every field kind are exercised end to end.
#include "platform/engine/SceneFile.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/prefab.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Registers two components whose fields() cover many kinds of value, then turns each input into a
// document and plays it. Setup runs once per process and before the first parse, because the
// component names and the asset resolver must be in place by then. Each text goes through parse,
// build and clone, a prefab takes a second route through its own parser, and one frame closes the
// run. Awake and Update follow whatever references the text managed to set, so they test each one
// before use.
struct FuzzSprite {
    std::string path;
};

enum class Mode : int16_t { Time = 0, Speed = 1 };

struct Step {
    int at = 0;
    std::vector<float> values;
    std::optional<Step*> never;  // not a field: records hold only what fields() lists
    template <class V>
    void fields(V& v) {
        v("at", at);
        v("values", values);
    }
};

class FuzzLabel : public Component {
  public:
    std::string text;
    Color color;
    template <class V>
    void fields(V& v) {
        v("text", text);
        v("color", color);
    }
};

class FuzzMover : public Component {
  public:
    float speed = 1;
    double ratio = 0;
    // These integers differ in width and sign, so one number in the text can fit some and not
    // others: 300 fits big and stamp but not small, which ends at 127.
    int8_t small = 0;
    uint32_t big = 0;
    int64_t stamp = 0;
    char grade = 'a';
    Mode mode = Mode::Time;
    bool on = false;
    Vector2 size;
    Vector3 offset;
    Quaternion turn;
    Ref<Transform> target;
    Ref<GameObject> trail;
    Ref<FuzzLabel> label;
    Ref<FuzzMover> next;
    Asset<FuzzSprite> sprite;
    std::vector<Vector3> path;
    std::map<std::string, std::string> tags;
    std::optional<std::string> token;
    std::array<int, 2> pair{};
    std::vector<Step> steps;
    std::vector<Ref<FuzzLabel>> labels;
    nlohmann::json extra;
    template <class V>
    void fields(V& v) {
        v("speed", speed);
        v("ratio", ratio);
        v("small", small);
        v("big", big);
        v("stamp", stamp);
        v("grade", grade);
        v("mode", mode);
        v("on", on);
        v("size", size);
        v("offset", offset);
        v("turn", turn);
        v("target", target);
        v("trail", trail);
        v("label", label);
        v("next", next);
        v("sprite", sprite);
        v("path", path);
        v("tags", tags);
        v("token", token);
        v("pair", pair);
        v("steps", steps);
        v("labels", labels);
        v("extra", extra);
    }

  protected:
    void Awake() override {
        if (label)
            label->text += "!";
        if (target)
            sum_ += target->position().x;
        for (auto& l : labels) {
            if (l)
                sum_ += static_cast<float>(l->text.size());
        }
    }
    void Update() override {
        // The text may name this component as its own next; without the second test its speed
        // would double on every Update.
        if (next && next.get() != this)
            next->speed += speed;
        if (trail)
            trail->SetActive(!trail->activeSelf());
    }

  private:
    float sum_ = 0;
};

bool Setup() {
    Log::SetConsole(false);
    ComponentRegistry::Register<FuzzLabel>("Label");
    ComponentRegistry::Register<FuzzMover>("Mover");
    SetAssetResolver([](std::type_index type, const std::string& path) -> std::shared_ptr<void> {
        // Both outcomes stay reachable from the text: "x/a" finds nothing, while "a/x" yields a
        // new sprite holding that path.
        if (type != typeid(FuzzSprite) || path.starts_with("x"))
            return nullptr;
        return std::make_shared<FuzzSprite>(FuzzSprite{path});
    });
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static local is initialised on the first call only, so later inputs do not register the
    // components again.
    static bool ready = Setup();
    (void)ready;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto doc = SceneDocument::Parse(text, "fuzz.scene.json", &error);
    if (!doc) {
        // With position 0, rfind can match only at the start, which makes this a prefix test.
        if (error.rfind("fuzz.scene.json", 0) != 0)
            __builtin_trap();  // every refusal names the file
        return 0;
    }
    // A new engine for each input keeps one input's objects out of the next run.
    Engine engine;
    std::vector<GameObject*> roots = doc->Build(engine);
    for (GameObject* root : roots) {
        // The clone goes under the very root it copies, so the tree grows; a root with 49 children
        // is still cloned, one with 50 is not.
        if (root->transform()->childCount() < 50)
            Instantiate(root, root->transform());
    }
    if (doc->isPrefab()) {
        auto prefab = Prefab::Parse(text, "fuzz.prefab.json");
        if (!prefab)
            __builtin_trap();  // a document that checked once checks again
        // Placed in the same engine before the frame, so this instance is run along with the built
        // objects.
        prefab->Instantiate(engine);
    }
    engine.Frame(0.016);
    return 0;
}
