// The engine: every live object, the scenes, the routines and the frame loop.
//
// One frame, in order: time advance → pending Start calls → pointer events and queued service
// events → Update → routines → LateUpdate → drawing → end-of-frame routines → deferred destroys
// and the scene switch.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PointerInput.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/Session.h"
#include "platform/engine/Time.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

enum class FramePhase {
    FrameStart,  // after the time advance (audio devices advance here)
    Events,      // after pointer events (network, push and ad events are drained here)
    Draw,        // after LateUpdate (the renderer draws here)
    FrameEnd,    // after end-of-frame routines, before destroys and the scene switch
};

class Engine {
  public:
    using SceneBuilder = std::function<void(Engine&)>;

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine game code talks to through the static facades (Time, scene loading, Destroy).
    static Engine* Current();
    void MakeCurrent();

    // What lives across this engine's scenes (Session.h): components reach it through their
    // engine as they are built; a new engine starts with a clean one.
    Session& session() { return session_; }

    // --- Objects
    // Created active, in the active scene, under `parent` when given (local position zero).
    GameObject* CreateObject(std::string name = "GameObject", Transform* parent = nullptr);
    // Takes effect at the end of the frame: hooks OnDisable and OnDestroy run, routines stop,
    // references read as absent.
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    void DontDestroyOnLoad(GameObject* object);
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    // While a construction scope is open (building a scene, cloning a template), Awake and
    // OnEnable are held back; closing the outermost scope runs them for every object that is
    // active, ordered by execution order and then creation order.
    class ConstructionScope {
      public:
        explicit ConstructionScope(Engine& e) : engine_(e) { ++engine_.constructionDepth_; }
        ~ConstructionScope() { engine_.EndConstruction(); }
        ConstructionScope(const ConstructionScope&) = delete;
        ConstructionScope& operator=(const ConstructionScope&) = delete;

      private:
        Engine& engine_;
    };

    // --- Scenes
    void RegisterScene(const std::string& name, SceneBuilder builder);
    bool HasScene(const std::string& name) const { return scenes_.count(name) != 0; }
    // Replaces the current scene at the end of this frame; objects marked to survive stay.
    void LoadScene(const std::string& name);
    // Replaces the current scene now (start-up, tests). Not to be called from inside a frame.
    bool LoadSceneImmediately(const std::string& name);
    const std::string& activeSceneName() const { return activeSceneName_; }

    // --- Finding live objects
    GameObject* Find(std::string_view name) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (const auto& o : objects_) {
            if (!includeInactive && !o->activeInHierarchy())
                continue;
            if (T* t = o->GetComponent<T>())
                return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& o : objects_) {
            if (!includeInactive && !o->activeInHierarchy())
                continue;
            for (T* t : o->GetComponents<T>())
                out.push_back(t);
        }
        return out;
    }

    // --- The frame loop
    void Frame(double realDelta);
    bool inFrame() const { return inFrame_; }
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    RoutineScheduler& routines() { return routines_; }
    PointerInput& input() { return input_; }

    using HookId = uint64_t;
    HookId AddFrameHook(FramePhase phase, std::function<void()> hook);
    void RemoveFrameHook(HookId id);

    // The app went to the background (true) or came back (false): the pause hooks run, in the
    // order they were added, then every active component's OnApplicationPause.
    void SetApplicationPaused(bool paused);
    bool applicationPaused() const { return applicationPaused_; }

    // Something of the platform takes the whole screen over the game (a house ad), as an ad
    // does on a phone, where the game then stops: until every hold is released, scaled time
    // stands still and the audio goes quiet. Real time, frame hooks, Update and the covering
    // interface go on. Each HoldGame needs one ReleaseGame; a spare release is ignored.
    void HoldGame() { ++time_.holds; }
    void ReleaseGame() {
        if (time_.holds > 0)
            --time_.holds;
    }
    bool gameHeld() const { return time_.holds > 0; }

    // Policy that belongs to the app rather than to any scene (saving what must survive the app
    // being ended in the background) goes in a pause hook. A hook removed by an earlier hook of
    // the same call does not run.
    using PauseHook = std::function<void(bool paused)>;
    HookId AddPauseHook(PauseHook hook);
    void RemovePauseHook(HookId id);

  private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    void EndConstruction();
    void ActivateComponent(Component* c);   // Awake and OnEnable as the object's state allows
    void OnObjectActivated(GameObject* o);  // activeInHierarchy went false → true
    void OnObjectDeactivated(GameObject* o);
    void ReparentActivity(GameObject* o, bool wasActive);
    void ComponentAttached(Component* c);
    void ComponentEnabledChanged(Component* c);
    void RunPendingStarts();
    void FlushNewBehaviours();
    void RunHooks(FramePhase phase);
    template <class F>
    void ForEachBehaviour(bool Component::*skips, F&& call);
    static void CollectSubtree(GameObject* o, std::vector<GameObject*>& out, bool activeOnly);
    void ProcessDestroys();
    void DestroyObjectNow(GameObject* o);
    void TearDownComponent(Component* c);
    void SwitchScene();
    void RemoveDeadObjects();

    TimeState time_;
    RoutineScheduler routines_{time_};
    PointerInput input_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    struct Behaviour {
        Ref<Component> ref;
        int order;
        uint64_t serial;
    };
    std::vector<Behaviour> behaviours_;     // awake components, by execution order then creation
    std::vector<Behaviour> newBehaviours_;  // woken since the last flush
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<Component>> startBatch_;
    std::vector<Ref<Component>> startHold_;
    std::vector<Ref<Component>> heldActivations_;
    int constructionDepth_ = 0;
    uint64_t nextSerial_ = 1;
    bool behavioursHaveHoles_ = false;

    std::vector<Ref<GameObject>> destroyObjects_;
    std::vector<Ref<Component>> destroyComponents_;
    bool objectsDead_ = false;
    bool hooksHaveHoles_ = false;

    std::map<std::string, SceneBuilder> scenes_;
    std::string activeSceneName_;
    std::string pendingScene_;
    bool scenePending_ = false;
    uint32_t sceneSerial_ = 1;

    struct Hook {
        HookId id;
        FramePhase phase;
        std::function<void()> fn;
        bool removed = false;
    };
    void CompactHooks();
    // Held by pointer: a hook may add hooks while it runs, and must not be moved meanwhile.
    std::vector<std::unique_ptr<Hook>> hooks_;
    HookId nextHook_ = 1;
    // Shared, so that a hook removing itself while it runs stays alive until it returns.
    std::vector<std::pair<HookId, std::shared_ptr<const PauseHook>>> pauseHooks_;

    bool inFrame_ = false;
    bool applicationPaused_ = false;

    // Lists for activation changes, one pair per nesting level (hooks may activate other
    // objects), reused so that pooled objects going in and out allocate nothing once warm.
    struct ActivationScratch {
        std::vector<GameObject*> subtree;
        std::vector<Ref<Component>> comps;
    };
    ActivationScratch& EnterActivation();
    void LeaveActivation();
    // Fills this nesting level's scratch lists; LeaveActivation releases them.
    std::vector<Ref<Component>>& ActiveSubtreeComponents(GameObject* o);
    std::deque<ActivationScratch> activationScratch_;
    size_t activationDepth_ = 0;
    Session session_;
};

// Game-facing shortcuts onto the current engine.
void Destroy(GameObject* object);
void Destroy(Component* component);
void DontDestroyOnLoad(GameObject* object);
namespace SceneManager {
const std::string& activeSceneName();
}  // namespace SceneManager

}  // namespace engine
