// A behaviour attached to a GameObject, with the engine's lifecycle hooks and its routines.
#pragma once

#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;
class Transform;

class Component : public Object {
  public:
    Component() = default;
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled, and its object is active in the hierarchy (and not destroyed).
    bool isActiveAndEnabled() const;

    // Runs the routine's first step now; later steps follow its waits. Refused (with a warning)
    // while the object is inactive, since deactivation stops routines.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Components with a lower value wake, start and update before those with a higher one;
    // equal values keep creation (file) order.
    virtual int ExecutionOrder() const { return 0; }

  protected:
    // Created (or first activated, for an object created inactive).
    virtual void Awake() {}
    virtual void OnEnable() {}
    // Before the first frame update this component takes part in.
    virtual void Start() {}
    // The base versions do nothing and tell the engine to stop calling them, so components
    // without per-frame work cost nothing per frame; an override must not call them.
    virtual void Update() { skipsUpdate_ = true; }
    virtual void LateUpdate() { skipsLateUpdate_ = true; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}

  private:
    friend class GameObject;
    friend class Engine;
    friend class RoutineScheduler;

    GameObject* gameObject_ = nullptr;
    uint64_t serial_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;
    bool destroyScheduled_ = false;
    bool inBehaviours_ = false;
    bool tornDown_ = false;
    bool skipsUpdate_ = false;
    bool skipsLateUpdate_ = false;
    std::vector<RoutineId> routines_;
};

}  // namespace engine
