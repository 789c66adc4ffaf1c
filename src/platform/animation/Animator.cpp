// Playing animation controllers.
#include "platform/animation/Animator.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {

// Plays each layer of a controller as its own state machine and puts the current frame's sprite on
// that layer's renderer. SetController sizes layers_ and triggers_ to match the controller and
// enters the default states, so indexes stored in the controller fit both; Awake loads the file if
// needed and finds the renderers. On an update a layer fires the events that are due, takes at
// most one transition, advances its time and shows its frame. Events go through Dispatch to bound
// handlers, else to methods of the object's components, and these may call Play in the middle of
// the update.
GAME_REGISTER_COMPONENT(Animator);

Animator::~Animator() = default;

namespace {

// Parsed controllers by file, while some animator uses them; a reloaded file parses again.
struct CachedController {
    // Both pointers are weak, so the cache keeps neither the file nor the controller alive once
    // the last animator lets go.
    std::weak_ptr<const TextAsset> file;
    std::weak_ptr<const AnimatorController> controller;
};
std::map<std::string, CachedController>& ControllerCache() {
    static std::map<std::string, CachedController> cache;
    return cache;
}

}  // namespace

void Animator::LoadControllerFile() {
    const std::shared_ptr<TextAsset>& file = controllerFile.Resolve();
    if (!file)
        return;
    // A path seen for the first time gets an entry with empty pointers; they lock to null and lead
    // to a parse like expired ones.
    CachedController& cached = ControllerCache()[controllerFile.path];
    std::shared_ptr<const AnimatorController> parsed = cached.controller.lock();
    if (!parsed || cached.file.lock() != file) {
        parsed = AnimatorController::Parse(
            file->text(),
            [](const std::string& path) {
                // The cast is unchecked, so the type asked for here must stay the type it casts
                // to.
                return std::static_pointer_cast<Sprite>(ResolveAsset(typeid(Sprite), path));
            },
            controllerFile.path);
        cached = {file, parsed};
    }
    // A failed parse leaves the animator with the controller it had. The null is cached too, but
    // counts as absent, so the next animator naming the file tries again.
    if (parsed)
        SetController(std::move(parsed));
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    layers_.clear();
    // Triggers are held by index into the controller's list, so flags set under the old controller
    // cannot carry over.
    triggers_.assign(controller_ ? controller_->triggers.size() : 0, false);
    if (!controller_)
        return;
    layers_.resize(controller_->layers.size());
    // Without an object there is nothing to search for targets; Awake resolves them later. When
    // there is one, this must precede Enter, which already shows a frame.
    if (gameObject())
        ResolveTargets();
    for (size_t i = 0; i < layers_.size(); ++i)
        Enter(i, controller_->layers[i].defaultState, 0);
}

void Animator::Awake() {
    if (!controller_ && !controllerFile.path.empty())
        LoadControllerFile();
    // A controller set before the animator had an object entered its states with no renderers, so
    // the targets are found and the current frames shown again here.
    ResolveTargets();
    for (size_t i = 0; i < layers_.size(); ++i)
        ShowFrame(i);
}

void Animator::ResolveTargets() {
    if (!controller_)
        return;
    for (size_t i = 0; i < layers_.size(); ++i) {
        const std::string& path = controller_->layers[i].target;
        Transform* t = path.empty() ? transform() : transform()->Find(path);
        if (!t) {
            Log::Warning("Animator on {}: layer {} drives {}, which does not exist",
                         gameObject()->name, controller_->layers[i].name, path);
            // The layer keeps running without a renderer: its events still fire and its
            // transitions are still taken, and only ShowFrame has nothing to do.
            continue;
        }
        layers_[i].target = Ref<SpriteRenderer>(t->gameObject()->GetComponent<SpriteRenderer>());
    }
}

void Animator::Enter(size_t layer, int state, float normalizedTime) {
    LayerState& l = layers_[layer];
    const AnimationState& s = controller_->layers[layer].states[static_cast<size_t>(state)];
    l.state = state;
    // Negative start times count as 0. With 8 frames at 12 fps, 0.5 gives a time of 0.333 s, which
    // is frame 4; firedThrough becomes 3, so frame 4 is the first whose events fire.
    l.time = std::max(0.0f, normalizedTime) * s.length();
    // Events of the frames already passed do not fire; the frame entered fires on next update.
    int64_t frame = static_cast<int64_t>(std::floor(l.time * s.fps + 1e-4f));
    l.firedThrough = frame - 1;
    ShowFrame(layer);
}

// Restarts the state even if it is already playing, and leaves pending triggers set. A layer
// number past the end matches nothing and ends in the warning.
void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    if (!controller_)
        return;
    for (size_t i = 0; i < controller_->layers.size(); ++i) {
        if (layer >= 0 && static_cast<size_t>(layer) != i)
            continue;
        int s = controller_->layers[i].FindState(state);
        if (s >= 0) {
            Enter(i, s, normalizedTime);
            return;
        }
        if (layer >= 0)
            break;
    }
    Log::Warning("Animator on {}: no state {} to play", gameObject() ? gameObject()->name : "?",
                 state);
}

void Animator::SetTrigger(std::string_view trigger) {
    int t = controller_ ? controller_->FindTrigger(trigger) : -1;
    if (t < 0) {
        Log::Warning("Animator: no trigger {}", trigger);
        return;
    }
    triggers_[static_cast<size_t>(t)] = true;
}

void Animator::ResetTrigger(std::string_view trigger) {
    int t = controller_ ? controller_->FindTrigger(trigger) : -1;
    if (t >= 0)
        triggers_[static_cast<size_t>(t)] = false;
}

std::string_view Animator::currentStateName(int layer) const {
    if (!controller_ || layer < 0 || static_cast<size_t>(layer) >= layers_.size())
        return {};
    // The view points into the controller's own string, so it must not outlive that controller.
    return controller_->layers[static_cast<size_t>(layer)]
        .states[static_cast<size_t>(layers_[static_cast<size_t>(layer)].state)]
        .name;
}

float Animator::normalizedTime(int layer) const {
    if (!controller_ || layer < 0 || static_cast<size_t>(layer) >= layers_.size())
        return 0;
    const LayerState& l = layers_[static_cast<size_t>(layer)];
    float len = controller_->layers[static_cast<size_t>(layer)]
                    .states[static_cast<size_t>(l.state)]
                    .length();
    // A state with a rate of 0 has length 0 and reports 0 here, so it stays on its first frame and
    // never reaches an exitTime above 0.
    return len > 0 ? l.time / len : 0;
}

int Animator::currentFrame(int layer) const {
    if (!controller_ || layer < 0 || static_cast<size_t>(layer) >= layers_.size())
        return 0;
    const LayerState& l = layers_[static_cast<size_t>(layer)];
    const AnimationState& s =
        controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(l.state)];
    // The small addend keeps float rounding from holding a frame back: a product of 2.99999 counts
    // as frame 3. Enter and FireEvents use the same formula and must agree with this one, or
    // events would drift from the frames shown.
    int64_t f = static_cast<int64_t>(std::floor(l.time * s.fps + 1e-4f));
    int n = static_cast<int>(s.frames.size());
    // Needs at least one frame, which Parse ensures; a controller built in code must keep to it
    // too. With 4 frames, a count of 9 shows frame 1 when looping and holds frame 3 when not.
    return s.loop ? static_cast<int>(f % n) : static_cast<int>(std::min<int64_t>(f, n - 1));
}

void Animator::ShowFrame(size_t layer) {
    SpriteRenderer* r = layers_[layer].target.get();
    if (!r)
        return;
    const AnimationState& s =
        controller_->layers[layer].states[static_cast<size_t>(layers_[layer].state)];
    r->sprite = s.frames[static_cast<size_t>(currentFrame(static_cast<int>(layer)))];
}

void Animator::BindEvent(std::string function, Component* receiver,
                         std::function<void(const AnimationEvent&)> handler) {
    // Bindings add up: several for one function are all called, in the order they were bound.
    bindings_.push_back({std::move(function), Ref<Component>(receiver), std::move(handler)});
}

void Animator::Dispatch(const AnimationEvent& e) {
    bool called = false;
    // Indexes, not iterators: a handler may bind more.
    for (size_t i = 0; i < bindings_.size(); ++i) {
        // The handlers made by the BindEvent templates hold a plain pointer to the receiver, so
        // this test must come before the call.
        if (bindings_[i].function != e.functionName || !bindings_[i].receiver)
            continue;
        // Called through a copy, because a handler that binds more can make the vector move its
        // elements, including the function being run.
        auto handler = bindings_[i].handler;
        handler(e);
        called = true;
    }
    if (!called)
        called = CallObjectMethods(e);
    if (!called && std::find(unbound_.begin(), unbound_.end(), e.functionName) == unbound_.end()) {
        unbound_.push_back(e.functionName);
        Log::Warning("Animator on {}: nothing is bound to the animation event {}",
                     gameObject()->name, e.functionName);
    }
}

bool Animator::CallObjectMethods(const AnimationEvent& e) {
    // By index: a method may add components to the object.
    bool called = false;
    const auto& components = gameObject()->components();
    for (size_t i = 0; i < components.size(); ++i) {
        Component& c = *components[i];
        for (const MethodInfo& m : ComponentRegistry::Methods(c)) {
            // An event carries no object reference, so methods that take one are passed over.
            if (m.name != e.functionName || m.arg == ArgKind::Object)
                continue;
            MethodArgument a;
            a.kind = m.arg;
            a.intValue = e.intParameter;
            a.floatValue = e.floatParameter;
            if (m.arg == ArgKind::String)
                a.stringValue = e.stringParameter;
            m.invoke(&c, a);
            called = true;
            // One call per component, even if it lists the name twice; other components with a
            // method of that name are still called.
            break;
        }
    }
    return called;
}

void Animator::FireEvents(size_t layer) {
    LayerState& l = layers_[layer];
    const AnimationState& s = controller_->layers[layer].states[static_cast<size_t>(l.state)];
    int n = static_cast<int>(s.frames.size());
    int64_t now = static_cast<int64_t>(std::floor(l.time * s.fps + 1e-4f));
    // Once the last frame has fired, the clamp keeps the range empty, so a finished state does not
    // repeat its final events.
    if (!s.loop)
        now = std::min<int64_t>(now, n - 1);
    // A hitch may pass several loops; firing each frame once per loop is the honest answer, but
    // never more than two loops' worth.
    int64_t from = std::max(l.firedThrough + 1, now - 2 * n + 1);
    int state = l.state;
    // With 4 looping frames, firedThrough at 3 and now at 20, the start is max(4, 13), so counts
    // 13 to 20 fire: two loops, with 4 to 12 skipped.
    for (int64_t f = from; f <= now; ++f) {
        // Recorded before the handlers run, since one may call Play; Enter then sets its own
        // value, which must not be overwritten afterwards.
        l.firedThrough = f;
        int frame = static_cast<int>(f % n);
        for (const AnimationEvent& e : s.events) {
            if (e.frame == frame) {
                Dispatch(e);
                if (layers_[layer].state != state)
                    return;  // the handler played another state
            }
        }
    }
}

void Animator::Update() {
    if (!controller_)
        return;
    // At speed 0 the time stands still, but triggers can still cause transitions.
    float dt = Time::deltaTime() * speed;
    for (size_t i = 0; i < layers_.size(); ++i) {
        const AnimatorLayer& layer = controller_->layers[i];
        LayerState& l = layers_[i];
        FireEvents(i);
        // Transitions of the state as it stands before this step.
        float norm = normalizedTime(static_cast<int>(i));
        // The first transition that passes every test wins, so their order in the content is their
        // priority. One with both a trigger and an exitTime needs both, and its trigger stays set
        // while it waits.
        for (const AnimationTransition& t : layer.transitions) {
            if (t.from >= 0 && t.from != l.state)
                continue;
            if (t.trigger >= 0 && !triggers_[static_cast<size_t>(t.trigger)])
                continue;
            if (t.exitTime >= 0 && norm < t.exitTime)
                continue;
            if (t.from < 0 && t.to == l.state && t.trigger < 0)
                continue;  // an any-state exit into itself would restart it forever
            // The flags are shared by all layers, so a trigger used here is already gone for the
            // layers after this one.
            if (t.trigger >= 0)
                triggers_[static_cast<size_t>(t.trigger)] = false;
            Enter(i, t.to, 0);
            // Fires frame 0 of the new state now; otherwise a long step below could show a later
            // frame before those events had run.
            FireEvents(i);
            break;
        }
        l.time += dt;
        ShowFrame(i);
    }
}

}  // namespace engine
