// Components shaped like the game's note and menu-cell templates, for the scene file, cloning and
// prefab tests. They trace Awake with what their fields held at that moment.
#pragma once

#include "platform/engine/Trace.h"
#include "platform/fields.h"
#include "platform/scene.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace enginetest {

// Stands in for a sprite: the tests' asset resolver makes these.
struct FakeSprite {
    std::string path;
};

struct SongEntry {
    int songId = 0;
    std::string name;
    std::optional<std::string> week;
    template <class V>
    void fields(V& v) {
        v("songId", songId);
        v("name", name);
        v("week", week);
    }
};

class Label : public engine::Component {
  public:
    std::string text;
    engine::Color color;
    template <class V>
    void fields(V& v) {
        v("text", text);
        v("color", color);
    }
};

enum class MoveType { Time = 0, Speed = 1 };

class NoteMover : public engine::Component {
  public:
    float speed = 1;
    int key = 0;
    MoveType moveType = MoveType::Time;
    bool mustHit = false;
    engine::Ref<engine::Transform> target;  // outside the template
    engine::Ref<engine::GameObject> trail;  // the template's own child
    engine::Ref<Label> label;
    engine::Asset<FakeSprite> sprite;
    std::vector<engine::Vector3> waypoints;
    std::map<std::string, std::string> tags;

    template <class V>
    void fields(V& v) {
        v("speed", speed);
        v("key", key);
        v("moveType", moveType);
        v("mustHit", mustHit);
        v("target", target);
        v("trail", trail);
        v("label", label);
        v("sprite", sprite);
        v("waypoints", waypoints);
        v("tags", tags);
        v.Method("Hide", &NoteMover::Hide);
        v.Method("SetKey", &NoteMover::SetKey);
        v.Method("Scale", &NoteMover::Scale);
        v.Method("Say", &NoteMover::Say);
        v.Method("Follow", &NoteMover::Follow);
    }

    void Hide() { gameObject()->SetActive(false); }
    void SetKey(int k) { key = k; }
    void Scale(float s) { speed *= s; }
    void Say(const std::string& s) { Trace().push_back("say " + s); }
    void Follow(engine::Transform* t) { target.Reset(t); }

    int hits = 0;  // state, not a field: clones start at 0
    int awakeCount = 0;

  protected:
    void Awake() override {
        ++awakeCount;
        Trace().push_back(gameObject()->name + ".Awake speed=" + std::to_string(speed) +
                          " target=" + (target ? target->gameObject()->name : "none") +
                          " trail=" + (trail ? trail->name : "none"));
    }
    void OnEnable() override { Trace().push_back(gameObject()->name + ".OnEnable"); }
};

class MenuCell : public engine::Component {
  public:
    engine::Ref<Label> title;
    engine::Ref<Label> week;
    engine::Ref<engine::GameObject> lockIcon;
    SongEntry song;
    std::vector<engine::Ref<Label>> labels;
    template <class V>
    void fields(V& v) {
        v("title", title);
        v("week", week);
        v("lockIcon", lockIcon);
        v("song", song);
        v("labels", labels);
    }

  protected:
    void Awake() override {
        Trace().push_back(gameObject()->name +
                          ".Awake title=" + (title ? title->text : std::string("none")));
    }
};

// Shaped like a button: calls what content bound to its click.
class Clicker : public engine::Component {
  public:
    std::vector<engine::MethodCall> onClick;
    template <class V>
    void fields(V& v) {
        v("onClick", onClick);
    }
    void Click() {
        for (const auto& call : onClick)
            call.Invoke();
    }
};

// Registers the test components (once; safe to call again).
void RegisterDataComponents();

}  // namespace enginetest
