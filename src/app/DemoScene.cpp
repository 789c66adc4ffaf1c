// The demo scene's lane, status and note components, which its scene file places and binds by
// name.
#include "app/DemoScene.h"

#include "app/PlayRun.h"

#include "platform/animation.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/prefab.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/scene_file.h"
#include "platform/time.h"
#include "platform/ui.h"

#include <array>
#include <string>
#include <vector>

namespace app {
namespace {

using namespace engine;

// A lane target: glows while its button is held, swells and bursts sparks on each press, and
// cues the dancer's pose for the lane.
class LaneTarget : public Component {
  public:
    Ref<ParticleEffect> sparks;
    Ref<SpriteRenderer> glow;
    Ref<Button> button;
    Ref<Animator> dancer;
    std::string dancerTrigger;  // empty: this lane strikes no pose
    float idleAlpha = 0.35f;
    int presses = 0;

    void Press() {
        ++presses;
        transform()->SetLocalScale({1.25f, 1.25f, 1});
        if (ParticleEffect* p = sparks.get())
            p->Play();
        if (Animator* a = dancer.get(); a && !dancerTrigger.empty())
            a->SetTrigger(dancerTrigger);
    }

    template <class V>
    void fields(V& v) {
        v("sparks", sparks);
        v("glow", glow);
        v("button", button);
        v("dancer", dancer);
        v("dancerTrigger", dancerTrigger);
        v("idleAlpha", idleAlpha);
        v.Method("Press", &LaneTarget::Press);
    }

  protected:
    void Update() override {
        Vector3 s = transform()->localScale();
        float k = Mathf::MoveTowards(s.x, 1.0f, Time::deltaTime() * 2.5f);
        transform()->SetLocalScale({k, k, 1});
        // Polled rather than counted, so a button hidden while held cannot leave a lane lit.
        if (SpriteRenderer* g = glow.get())
            g->color.a = button && button->isPressed() ? 1.0f : idleAlpha;
    }
};

// Shows what the player did last, and stops the demo's time on the pause action.
class DemoStatus : public Component {
  public:
    Ref<Text> label;
    Ref<GameObject> pausedLabel;

    void Say(std::string what) {
        if (Text* t = label.get())
            t->SetText(what);
    }
    void TogglePause() {
        bool pausing = Time::timeScale() != 0;
        Time::SetTimeScale(pausing ? 0.0f : 1.0f);
        if (GameObject* p = pausedLabel.get())
            p->SetActive(pausing);
    }

    template <class V>
    void fields(V& v) {
        v("label", label);
        v("pausedLabel", pausedLabel);
        v.Method("Say", &DemoStatus::Say);
        v.Method("TogglePause", &DemoStatus::TogglePause);
    }
};

// Arrows falling onto the lane targets in a repeating pattern: clones of an inactive template
// note, reused once they reach their target, tinted and turned like their lane.
class DemoNotes : public Component {
  public:
    Ref<GameObject> note;
    std::array<Ref<LaneTarget>, 4> lanes;
    std::vector<int> pattern{0, 2, 1, 3};
    float spawnHeight = 2.5f;  // world units
    float speed = 3;           // world units per second
    float interval = 0.3f;     // seconds between notes
    float prewarm = 1;         // seconds of falling already done when the scene starts

    template <class V>
    void fields(V& v) {
        v("note", note);
        v("lanes", lanes);
        v("pattern", pattern);
        v("spawnHeight", spawnHeight);
        v("speed", speed);
        v("interval", interval);
        v("prewarm", prewarm);
    }

  protected:
    void Start() override { Advance(prewarm); }
    void Update() override { Advance(Time::deltaTime()); }

  private:
    struct Falling {
        Ref<GameObject> object;
        Ref<LaneTarget> lane;
    };

    void Advance(float dt) {
        if (!note || pattern.empty() || interval <= 0)
            return;
        time_ += dt;
        // A note due inside this step starts above the spawn height by the part of the step
        // before it was due, so the move below leaves it where it has fallen to since then.
        while (nextSpawn_ <= time_) {
            float early = dt - (time_ - nextSpawn_);
            Spawn(pattern[step_++ % pattern.size()], spawnHeight + speed * early);
            nextSpawn_ += interval;
        }
        for (size_t i = 0; i < falling_.size();) {
            GameObject* o = falling_[i].object.get();
            LaneTarget* lane = falling_[i].lane.get();
            if (!o || !lane) {
                falling_[i] = falling_.back();
                falling_.pop_back();
                continue;
            }
            Vector3 p = o->transform()->position();
            p.y -= speed * dt;
            float end = lane->transform()->position().y;
            if (p.y <= end) {
                o->SetActive(false);
                spare_.push_back(falling_[i].object);
                falling_[i] = falling_.back();
                falling_.pop_back();
                continue;
            }
            o->transform()->SetPosition(p);
            ++i;
        }
    }

    void Spawn(int laneIndex, float startHeight) {
        if (laneIndex < 0 || laneIndex >= static_cast<int>(lanes.size()))
            return;
        LaneTarget* lane = lanes[static_cast<size_t>(laneIndex)].get();
        if (!lane)
            return;
        GameObject* o = nullptr;
        while (!o && !spare_.empty()) {
            o = spare_.back().get();
            spare_.pop_back();
        }
        if (!o)
            o = Instantiate(note.get(), transform());
        if (!o)
            return;
        Vector3 at = lane->transform()->position();
        at.y = startHeight;
        o->transform()->SetPosition(at);
        o->transform()->SetRotation(lane->transform()->rotation());
        if (auto* r = o->GetComponent<SpriteRenderer>(); r && lane->glow)
            r->color = {lane->glow->color.r, lane->glow->color.g, lane->glow->color.b, 1};
        o->SetActive(true);
        falling_.push_back({Ref<GameObject>(o), Ref<LaneTarget>(lane)});
    }

    std::vector<Falling> falling_;
    std::vector<Ref<GameObject>> spare_;
    float time_ = 0;
    float nextSpawn_ = 0;
    size_t step_ = 0;
};

GAME_REGISTER_COMPONENT(LaneTarget);
GAME_REGISTER_COMPONENT(DemoStatus);
GAME_REGISTER_COMPONENT(DemoNotes);

}  // namespace

void RegisterDemoScene(Engine& engine) {
    // Resolved at each load, so GAME_CONTENT_DIR and the app's pack folder both apply.
    RegisterScreenFromFile(engine, play::Screen::Demo);
}

bool DemoSceneLoaded(Engine& engine) {
    return SceneLoaded(engine, play::Screen::Demo);
}

const std::string& DemoSceneError(Engine& engine) {
    return SceneError(engine, play::Screen::Demo);
}

}  // namespace app
