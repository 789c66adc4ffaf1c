// The windowed demo scene and its two small components.
#include "app/DemoScene.h"

#include "platform/engine/Resources.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

#include <array>
#include <string>

namespace demo {
namespace {

using namespace engine;

constexpr std::array<Color, 4> kLaneColors{Color{0.76f, 0.29f, 0.8f}, Color{0.0f, 1.0f, 1.0f},
                                           Color{0.07f, 0.98f, 0.02f}, Color{0.98f, 0.22f, 0.25f}};
constexpr std::array<const char*, 4> kLaneNames{"Left", "Down", "Up", "Right"};
// The arrow art points left; the other lanes turn it.
constexpr std::array<float, 4> kLaneAngles{0, 90, -90, 180};

// A lane target that swells for a moment and bursts sparks each time its button goes down.
class LaneTarget : public Component {
  public:
    Ref<ParticleEffect> sparks;
    Ref<SpriteRenderer> glow;
    int presses = 0;

    void Press() {
        ++presses;
        transform()->SetLocalScale({1.25f, 1.25f, 1});
        if (ParticleEffect* p = sparks.get())
            p->Play();
    }
    void SetHeld(bool held) {
        if (SpriteRenderer* g = glow.get())
            g->color.a = held ? 1.0f : 0.35f;
    }

  protected:
    void Update() override {
        Vector3 s = transform()->localScale();
        float k = Mathf::MoveTowards(s.x, 1.0f, Time::deltaTime() * 2.5f);
        transform()->SetLocalScale({k, k, 1});
    }
};

// Shows what the player did last, and pauses the demo's time on the pause action.
class DemoStatus : public Component {
  public:
    Ref<Text> label;
    Ref<Text> pausedLabel;

    void Say(const std::string& what) {
        if (Text* t = label.get())
            t->SetText(what);
    }
    void TogglePause() {
        bool paused = Time::timeScale() != 0;
        Time::SetTimeScale(paused ? 0.0f : 1.0f);
        if (Text* t = pausedLabel.get())
            t->gameObject()->SetActive(paused);
    }
};

std::shared_ptr<Sprite> Art(const char* path) {
    auto s = Resources::Load<Sprite>(path);
    if (!s)
        Log::Warning("Demo art {} is missing from the content pack", path);
    return s;
}

GameObject* UiElement(Engine& e, const std::string& name, Transform* parent) {
    GameObject* o = e.CreateObject(name, parent);
    o->AddComponent<RectTransform>();
    return o;
}

Text* Label(Engine& e, const std::string& name, Transform* parent, const std::string& text,
            float size, Vector2 rectSize) {
    GameObject* o = UiElement(e, name, parent);
    o->GetComponent<RectTransform>()->sizeDelta = rectSize;
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    return t;
}

void BuildWorld(Engine& e, std::array<LaneTarget*, 4>& targets) {
    GameObject* cam = e.CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>()->orthographicSize = 5;

    auto* stage = e.CreateObject("Stage")->AddComponent<SpriteRenderer>();
    stage->sprite = Art("sprites/demo/stage");
    stage->drawMode = SpriteDrawMode::Sized;
    stage->size = {17.8f, 10};
    stage->sortingOrder = -100;

    // Three overlapping notes: a lower sorting order draws below.
    for (int i = 0; i < 3; ++i) {
        auto* n = e.CreateObject("Note" + std::to_string(i))->AddComponent<SpriteRenderer>();
        n->sprite = Art("sprites/demo/note");
        n->color = kLaneColors[static_cast<size_t>(i)];
        n->sortingOrder = i;
        n->transform()->SetLocalPosition(
            {-7.2f + 0.45f * static_cast<float>(i), 3.2f - 0.3f * static_cast<float>(i), 0});
    }

    auto spark = Art("sprites/demo/spark");
    auto lane = Art("sprites/demo/lane");
    for (int i = 0; i < 4; ++i) {
        GameObject* t = e.CreateObject(std::string("Target") + kLaneNames[static_cast<size_t>(i)]);
        t->transform()->SetLocalPosition({-3.3f + 2.2f * static_cast<float>(i), 1.4f, 0});
        t->transform()->SetLocalEulerAngles({0, 0, kLaneAngles[static_cast<size_t>(i)]});
        auto* r = t->AddComponent<SpriteRenderer>();
        r->sprite = lane;
        r->color = kLaneColors[static_cast<size_t>(i)];
        r->color.a = 0.35f;
        r->sortingOrder = 10;
        auto* fx = e.CreateObject("Sparks", t->transform())->AddComponent<ParticleEffect>();
        fx->sprite = spark;
        fx->playOnEnable = false;
        fx->burstCount = 18;
        fx->startColor = kLaneColors[static_cast<size_t>(i)];
        fx->startSize = 0.35f;
        fx->endSize = 0.05f;
        fx->sortingOrder = 20;
        auto* target = t->AddComponent<LaneTarget>();
        target->sparks = fx;
        target->glow = r;
        targets[static_cast<size_t>(i)] = target;
    }
}

void BuildInterface(Engine& e, const std::array<LaneTarget*, 4>& targets) {
    GameObject* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    Transform* root = canvas->transform();
    auto* status = canvas->AddComponent<DemoStatus>();

    Text* title = Label(e, "Title", root, "Rhythm demo stage", 44, {900, 64});
    auto* titleRect = title->gameObject()->GetComponent<RectTransform>();
    titleRect->AnchorAt({0, 1});
    titleRect->anchoredPosition = {32, -20};
    title->alignment = TextAnchor::UpperLeft;

    Text* said =
        Label(e, "Status", root, "Tap a lane, or press D F J K or the arrow keys", 24, {760, 40});
    auto* saidRect = said->gameObject()->GetComponent<RectTransform>();
    saidRect->AnchorAt({0, 1});
    saidRect->anchoredPosition = {34, -84};
    said->alignment = TextAnchor::UpperLeft;
    said->color = {0.85f, 0.85f, 0.95f, 1};
    status->label = said;

    Text* paused = Label(e, "Paused", root, "Paused (Escape to go on)", 56, {800, 90});
    paused->gameObject()->SetActive(false);
    status->pausedLabel = paused;
    e.CreateObject("Pause", root)
        ->AddComponent<PauseAction>()
        ->onPause.AddListener([s = Ref<DemoStatus>(status)] {
            if (s)
                s->TogglePause();
        });

    // The song list: a viewport that clips and scrolls a vertical layout of rows.
    GameObject* list = UiElement(e, "SongList", root);
    auto* listRect = list->GetComponent<RectTransform>();
    listRect->AnchorAt({1, 1});
    listRect->anchoredPosition = {-32, -32};
    listRect->sizeDelta = {340, 400};
    list->AddComponent<Image>()->color = {0.05f, 0.05f, 0.1f, 0.75f};
    auto* scroll = list->AddComponent<ScrollRect>();
    GameObject* content = UiElement(e, "Content", list->transform());
    auto* contentRect = content->GetComponent<RectTransform>();
    contentRect->anchorMin = {0, 1};
    contentRect->anchorMax = {1, 1};
    contentRect->pivot = {0.5f, 1};
    contentRect->sizeDelta = {0, 0};
    auto* layout = content->AddComponent<VerticalLayout>();
    layout->paddingLeft = layout->paddingRight = layout->paddingTop = layout->paddingBottom = 8;
    layout->spacing = 6;
    layout->controlChildCrossSize = true;
    layout->fitToContents = true;
    scroll->content = contentRect;
    for (int i = 0; i < 16; ++i) {
        GameObject* row = UiElement(e, "Song" + std::to_string(i + 1), content->transform());
        row->GetComponent<RectTransform>()->sizeDelta = {0, 56};
        row->AddComponent<Image>()->color =
            i % 2 ? Color{0.22f, 0.2f, 0.36f} : Color{0.28f, 0.24f, 0.44f};
        auto* b = row->AddComponent<Button>();
        std::string name = "Song " + std::to_string(i + 1);
        b->onClick.AddListener([s = Ref<DemoStatus>(status), name] {
            if (s)
                s->Say("Picked " + name);
        });
        Text* t = Label(e, "Label", row->transform(), name, 26, {0, 0});
        t->gameObject()->GetComponent<RectTransform>()->StretchToParent();
        t->gameObject()->GetComponent<RectTransform>()->sizeDelta = {-24, 0};
        t->alignment = TextAnchor::MiddleLeft;
    }

    // Four lane buttons along the bottom, pressed by fingers, the mouse or their keys.
    GameObject* pads = UiElement(e, "LaneButtons", root);
    auto* padsRect = pads->GetComponent<RectTransform>();
    padsRect->AnchorAt({0.5f, 0});
    padsRect->anchoredPosition = {-110, 24};
    padsRect->sizeDelta = {4 * 170 + 3 * 16, 170};
    auto* row = pads->AddComponent<HorizontalLayout>();
    row->spacing = 16;
    constexpr std::array<std::array<const char*, 2>, 4> keys{
        {{"D", "Left"}, {"F", "Down"}, {"J", "Up"}, {"K", "Right"}}};
    auto lane = Art("sprites/demo/lane");
    for (size_t i = 0; i < 4; ++i) {
        GameObject* pad = UiElement(e, std::string("Lane") + kLaneNames[i], pads->transform());
        pad->GetComponent<RectTransform>()->sizeDelta = {170, 170};
        auto* back = pad->AddComponent<Image>();
        back->color = kLaneColors[i];
        auto* b = pad->AddComponent<Button>();
        b->normalTint = {0.35f, 0.35f, 0.35f, 1};
        b->pressedTint = Color::white();
        pad->AddComponent<KeyBinding>()->keys = {keys[i][0], keys[i][1]};
        GameObject* arrow = UiElement(e, "Arrow", pad->transform());
        arrow->GetComponent<RectTransform>()->sizeDelta = {120, 120};
        arrow->transform()->SetLocalEulerAngles({0, 0, kLaneAngles[i]});
        auto* img = arrow->AddComponent<Image>();
        img->sprite = lane;
        img->raycastTarget = false;
        Ref<LaneTarget> target(targets[i]);
        Ref<DemoStatus> s(status);
        std::string name = kLaneNames[i];
        b->onDown.AddListener([target, s, name] {
            if (target) {
                target->Press();
                target->SetHeld(true);
            }
            if (s)
                s->Say(name + " lane down");
        });
        b->onUp.AddListener([target, b = Ref<Button>(b)] {
            if (target && b && !b->isPressed())
                target->SetHeld(false);
        });
    }
}

}  // namespace

void RegisterDemoScene(Engine& engine) {
    engine.RegisterScene("Demo", [](Engine& e) {
        std::array<LaneTarget*, 4> targets{};
        BuildWorld(e, targets);
        BuildInterface(e, targets);
    });
}

}  // namespace demo
