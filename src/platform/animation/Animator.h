// Plays a controller's sprite-sheet states on sprite renderers: by name at once (Play), or
// through the controller's transitions (SetTrigger, end of a state). Events at frames call the
// methods bound to their function names, with the event's int, float and string: bound in code
// (BindEvent), else the bindable method of that name on a component of the animator's object.
#pragma once

#include "platform/animation/AnimatorController.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/TextAsset.h"
#include "platform/render/SpriteRenderer.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Animator : public Component {
  public:
    ~Animator() override;

    float speed = 1;
    // The controller's JSON in the content pack; read on Awake unless code set a controller.
    // Animators naming the same file share one parsed controller.
    Asset<TextAsset> controllerFile;

    void SetController(std::shared_ptr<const AnimatorController> controller);
    const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

    // Switches to the state at once, without a transition; layer -1 plays it on the first layer
    // that has it. An unknown state leaves everything as it is (with a warning).
    void Play(std::string_view state, int layer = -1, float normalizedTime = 0);
    // Held until a transition of the current state consumes it.
    void SetTrigger(std::string_view trigger);
    void ResetTrigger(std::string_view trigger);

    std::string_view currentStateName(int layer = 0) const;
    bool IsInState(std::string_view state, int layer = 0) const {
        return currentStateName(layer) == state;
    }
    // Time in the current state over its length (past 1 for a looping state that went round).
    float normalizedTime(int layer = 0) const;
    int currentFrame(int layer = 0) const;

    // Events naming `function` call `handler`; the receiver's destruction unbinds it.
    void BindEvent(std::string function, Component* receiver,
                   std::function<void(const AnimationEvent&)> handler);
    template <class C>
    void BindEvent(std::string function, C* receiver, void (C::*method)(const AnimationEvent&)) {
        BindEvent(std::move(function), receiver,
                  [receiver, method](const AnimationEvent& e) { (receiver->*method)(e); });
    }
    template <class C>
    void BindEvent(std::string function, C* receiver, void (C::*method)(int)) {
        BindEvent(std::move(function), receiver, [receiver, method](const AnimationEvent& e) {
            (receiver->*method)(e.intParameter);
        });
    }
    template <class C>
    void BindEvent(std::string function, C* receiver, void (C::*method)(float)) {
        BindEvent(std::move(function), receiver, [receiver, method](const AnimationEvent& e) {
            (receiver->*method)(e.floatParameter);
        });
    }
    template <class C>
    void BindEvent(std::string function, C* receiver, void (C::*method)()) {
        BindEvent(std::move(function), receiver,
                  [receiver, method](const AnimationEvent&) { (receiver->*method)(); });
    }

    template <class V>
    void fields(V& v) {
        v("speed", speed);
        v("controller", controllerFile);
    }

  protected:
    void Awake() override;
    void Update() override;

  private:
    struct LayerState {
        int state = 0;
        float time = 0;
        int64_t firedThrough = -1;  // frames counted from entering the state, events fired
        Ref<SpriteRenderer> target;
    };
    struct Binding {
        std::string function;
        Ref<Component> receiver;
        std::function<void(const AnimationEvent&)> handler;
    };

    void Enter(size_t layer, int state, float normalizedTime);
    void ShowFrame(size_t layer);
    void FireEvents(size_t layer);
    void Dispatch(const AnimationEvent& e);
    // Events that code bound nothing to call the method of that name that a registered component
    // of this object lists (scene content binds them so); false when none has one.
    bool CallObjectMethods(const AnimationEvent& e);
    void ResolveTargets();
    void LoadControllerFile();

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<LayerState> layers_;
    std::vector<bool> triggers_;
    std::vector<Binding> bindings_;
    std::vector<std::string> unbound_;  // warned about once each
};

}  // namespace engine
