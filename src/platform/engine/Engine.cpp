// The frame loop, object lifecycles, deferred destruction and scene switching.
#include "platform/engine/Engine.h"

#include "platform/engine/Log.h"

#include <algorithm>

namespace engine {
namespace {
Engine* g_current = nullptr;

// Lower execution order comes first and the serial settles ties: order -5 with serial 9 precedes
// order 0 with serial 4, which precedes order 0 with serial 7.
bool Before(int orderA, uint64_t serialA, int orderB, uint64_t serialB) {
    return orderA != orderB ? orderA < orderB : serialA < serialB;
}
}  // namespace

// Only the first engine becomes current by itself; a later one does so through MakeCurrent, or for
// the length of its own Frame.
Engine::Engine() {
    if (!g_current)
        g_current = this;
}

Engine::~Engine() {
    Engine* previous = g_current;
    g_current = this;  // teardown hooks may reach the engine through the facades
    inFrame_ = false;
    // Gathered before any teardown, because hooks may create objects and so change objects_ during
    // the walk. Children need no entry, as they go with their root.
    std::vector<GameObject*> roots;
    for (auto& o : objects_) {
        if (!o->transform()->parent())
            roots.push_back(o.get());
    }
    for (GameObject* r : roots) {
        if (!r->dead_)
            DestroyObjectNow(r);
    }
    RemoveDeadObjects();
    g_current = previous == this ? nullptr : previous;
}

Engine* Engine::Current() {
    return g_current;
}
void Engine::MakeCurrent() {
    g_current = this;
}

// --- Objects ---------------------------------------------------------------------------------

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
    auto owned = std::make_unique<GameObject>(*this, std::move(name));
    GameObject* o = owned.get();
    o->sceneSerial_ = sceneSerial_;
    o->transform_->serial_ = nextSerial_++;
    objects_.push_back(std::move(owned));
    if (parent)
        o->transform_->SetParent(parent, false);
    return o;
}

// Only queues the object; ProcessDestroys does the work. The flag turns repeated requests into
// no-ops, and DestroyObjectNow sets it on a whole subtree for the same reason.
void Engine::Destroy(GameObject* object) {
    if (!object || object->destroyScheduled_ || object->dead_)
        return;
    object->destroyScheduled_ = true;
    destroyObjects_.emplace_back(object);
}

void Engine::Destroy(Component* component) {
    if (!component || component->destroyScheduled_)
        return;
    if (component == component->transform()) {
        Log::Error("A Transform cannot be destroyed on its own; destroy its GameObject '{}'",
                   component->gameObject()->name);
        return;
    }
    component->destroyScheduled_ = true;
    destroyComponents_.emplace_back(component);
}

void Engine::DontDestroyOnLoad(GameObject* object) {
    if (!object)
        return;
    // The mark goes on the root because SwitchScene looks only at roots. Passing a child therefore
    // keeps its entire tree.
    object->transform()->root()->gameObject()->persistent_ = true;
}

// Only the outermost scope gets past the depth check. The depth is zero by the time the hooks run,
// so components attached by an Awake are activated at once instead of being held.
void Engine::EndConstruction() {
    if (--constructionDepth_ > 0)
        return;
    std::vector<Ref<Component>> held;
    held.swap(heldActivations_);
    // References that have gone absent sort to the end, so the comparison never reads through
    // them. Stability keeps components of equal execution order in the order they were held.
    std::stable_sort(held.begin(), held.end(),
                     [](const Ref<Component>& a, const Ref<Component>& b) {
                         if (!a || !b)
                             return static_cast<bool>(a) && !b;
                         return a->ExecutionOrder() < b->ExecutionOrder();
                     });
    for (auto& ref : held) {
        Component* c = ref.get();
        // An earlier hook in this loop may have destroyed the component or deactivated its object.
        // In the latter case OnObjectActivated wakes it later.
        if (c && c->gameObject_->activeInHierarchy())
            ActivateComponent(c);
    }
}

void Engine::ComponentAttached(Component* c) {
    // Taken at attachment, even on an inactive object, so a component that wakes late still sorts
    // by when it was attached.
    c->serial_ = nextSerial_++;
    if (!c->gameObject_->activeInHierarchy())
        return;  // woken when first activated
    if (constructionDepth_ > 0) {
        heldActivations_.emplace_back(c);
    } else {
        ActivateComponent(c);
    }
}

// Brings a component as far as its state allows. awoken_ limits Awake to one call, while
// enableCalled_ pairs each OnEnable with one OnDisable. ref is tested after Awake because that
// hook may destroy the component.
void Engine::ActivateComponent(Component* c) {
    Ref<Component> ref(c);
    if (c->tornDown_)
        return;
    if (!c->awoken_) {
        // Flag and lists are set before Awake runs, so a hook that toggles its own object's
        // activity cannot wake the component a second time.
        c->awoken_ = true;
        newBehaviours_.push_back({ref, c->ExecutionOrder(), c->serial_});
        c->inBehaviours_ = true;
        pendingStart_.push_back(ref);
        c->Awake();
        if (!ref)
            return;
    }
    // A disabled component gets Awake but not OnEnable. enableCalled_ is checked again because
    // Awake may already have led to OnEnable through a nested activation.
    if (c->enabled_ && !c->enableCalled_ && c->isActiveAndEnabled()) {
        c->enableCalled_ = true;
        c->OnEnable();
    }
}

// Depth first, parents before children. With activeOnly an inactive child cuts off its whole
// branch, but o itself is taken unchecked, so a deactivated object can still be collected for its
// OnDisable calls.
void Engine::CollectSubtree(GameObject* o, std::vector<GameObject*>& out, bool activeOnly) {
    out.push_back(o);
    for (Transform* child : o->transform()->children()) {
        GameObject* co = child->gameObject();
        if (activeOnly && !co->activeSelf_)
            continue;
        CollectSubtree(co, out, activeOnly);
    }
}

// The components of the active part of o's subtree, as references: hooks may destroy or move
// things while the caller works through them.
std::vector<Ref<Component>>& Engine::ActiveSubtreeComponents(GameObject* o) {
    ActivationScratch& scratch = EnterActivation();
    CollectSubtree(o, scratch.subtree, true);
    for (GameObject* g : scratch.subtree) {
        for (auto& c : g->components_) {
            if (c.get() != g->transform_)
                scratch.comps.emplace_back(c.get());
        }
    }
    return scratch.comps;
}

void Engine::OnObjectActivated(GameObject* o) {
    for (auto& ref : ActiveSubtreeComponents(o)) {
        Component* c = ref.get();
        if (!c || !c->gameObject_->activeInHierarchy())
            continue;
        // Only a first awakening waits for the construction scope to close; a component that is
        // already awake is enabled again at once.
        if (constructionDepth_ > 0 && !c->awoken_) {
            heldActivations_.push_back(ref);
        } else {
            ActivateComponent(c);
        }
    }
    LeaveActivation();
}

void Engine::OnObjectDeactivated(GameObject* o) {
    for (auto& ref : ActiveSubtreeComponents(o)) {
        Component* c = ref.get();
        if (!c)
            continue;
        if (c->enableCalled_) {
            // Cleared before the hook, so a nested deactivation does not call OnDisable twice.
            c->enableCalled_ = false;
            c->OnDisable();
        }
        // Deactivating the object stops routines even for components that were disabled.
        // ComponentEnabledChanged, by contrast, leaves them running.
        if (Component* still = ref.get())
            routines_.StopAllOf(still);
    }
    LeaveActivation();
}

Engine::ActivationScratch& Engine::EnterActivation() {
    if (activationDepth_ == activationScratch_.size())
        activationScratch_.emplace_back();  // a deque: outer levels' lists stay where they are
    return activationScratch_[activationDepth_++];
}

// Must be called once for each EnterActivation, after the loop over the lists has ended: it
// empties them, and the next activation at this depth reuses them.
void Engine::LeaveActivation() {
    ActivationScratch& scratch = activationScratch_[--activationDepth_];
    scratch.subtree.clear();
    scratch.comps.clear();
}

// wasActive has to be read before the parent changes. A move between two active parents gives
// equal values and runs no hooks.
void Engine::ReparentActivity(GameObject* o, bool wasActive) {
    bool now = o->activeInHierarchy();
    if (now == wasActive)
        return;
    if (now) {
        OnObjectActivated(o);
    } else {
        OnObjectDeactivated(o);
    }
}

void Engine::ComponentEnabledChanged(Component* c) {
    // Before Awake the changed flag is enough, since ActivateComponent reads enabled_ when the
    // component wakes.
    if (!c->awoken_ || c->tornDown_)
        return;
    if (c->enabled_) {
        if (!c->enableCalled_ && c->gameObject_->activeInHierarchy()) {
            c->enableCalled_ = true;
            c->OnEnable();
        }
    } else if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
    }
}

// --- Scenes ----------------------------------------------------------------------------------

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
    scenes_[name] = std::move(builder);
}

// Only records the request, so when several are made before the switch the last one wins.
void Engine::LoadScene(const std::string& name) {
    if (!HasScene(name)) {
        Log::Error("Scene '{}' couldn't be loaded because it has not been registered", name);
        return;
    }
    pendingScene_ = name;
    scenePending_ = true;
}

bool Engine::LoadSceneImmediately(const std::string& name) {
    if (!HasScene(name)) {
        Log::Error("Scene '{}' couldn't be loaded because it has not been registered", name);
        return false;
    }
    // Destroys already requested are carried out first. Otherwise a persistent object due for
    // destruction would be carried into the new scene.
    ProcessDestroys();
    pendingScene_ = name;
    scenePending_ = true;
    SwitchScene();
    return true;
}

void Engine::SwitchScene() {
    if (!scenePending_)
        return;
    // Cleared before any hook or builder runs, so a LoadScene made by one of them counts as a new
    // request rather than being wiped.
    scenePending_ = false;
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    std::vector<GameObject*> roots;
    for (auto& o : objects_) {
        if (!o->dead_ && !o->transform()->parent() && !o->persistent_)
            roots.push_back(o.get());
    }
    for (GameObject* r : roots) {
        if (!r->dead_)
            DestroyObjectNow(r);
    }
    RemoveDeadObjects();
    // Raised after the old scene is gone and before the builder runs, so objects made by teardown
    // hooks carry the old serial and the builder's objects the new one.
    ++sceneSerial_;
    activeSceneName_ = name;
    // A copy, so that a builder registering its own name again does not replace the function that
    // is running.
    SceneBuilder builder = scenes_[name];
    // Closes when this function returns, after the builder, so Awake hooks can find every object
    // the scene builds.
    ConstructionScope scope(*this);
    builder(*this);
}

// Returns the first match in creation order and passes over inactive objects. RemoveDeadObjects
// preserves that order.
GameObject* Engine::Find(std::string_view name) const {
    for (const auto& o : objects_) {
        if (o->name == name && o->activeInHierarchy())
            return o.get();
    }
    return nullptr;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    for (const auto& o : objects_) {
        if (o->tag == tag && o->activeInHierarchy())
            return o.get();
    }
    return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_) {
        if (o->tag == tag && o->activeInHierarchy())
            out.push_back(o.get());
    }
    return out;
}

// --- Destruction -----------------------------------------------------------------------------

void Engine::TearDownComponent(Component* c) {
    Ref<Component> ref(c);
    if (c->tornDown_)
        return;
    // Set before the hooks, so a nested teardown of the same component returns early.
    c->tornDown_ = true;
    if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
    }
    // A component that never woke gets no OnDestroy.
    if (ref && c->awoken_)
        c->OnDestroy();
    if (ref)
        routines_.StopAllOf(c);
    if (c->inBehaviours_)
        behavioursHaveHoles_ = true;
}

// Marks the subtree, runs the hooks parents first while the hierarchy is still whole, then cuts
// the top object from its parent and marks everything dead. The memory stays until
// RemoveDeadObjects, so pointers in subtree hold throughout.
void Engine::DestroyObjectNow(GameObject* o) {
    std::vector<GameObject*> subtree;
    CollectSubtree(o, subtree, false);
    for (GameObject* g : subtree)
        g->destroyScheduled_ = true;
    for (GameObject* g : subtree) {
        // Hooks may add components; index, do not iterate.
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            if (c != g->transform_)
                TearDownComponent(c);
        }
        routines_.StopAllOf(g->transform_);
    }
    o->transform()->DetachFromParent();
    for (GameObject* g : subtree)
        g->dead_ = true;
    objectsDead_ = true;
}

void Engine::RemoveDeadObjects() {
    if (objectsDead_) {
        objectsDead_ = false;
        // Move the dead out first so that their destructors run on a consistent list.
        std::vector<std::unique_ptr<GameObject>> dead;
        // The stable form keeps the survivors in creation order, which decides what Find returns.
        auto keep = std::stable_partition(objects_.begin(), objects_.end(),
                                          [](const auto& o) { return !o->dead_; });
        std::move(keep, objects_.end(), std::back_inserter(dead));
        objects_.erase(keep, objects_.end());
        dead.clear();
    }
    if (behavioursHaveHoles_) {
        behavioursHaveHoles_ = false;
        auto dead = [](const Behaviour& b) { return !b.ref || b.ref->tornDown_; };
        behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(), dead),
                          behaviours_.end());
        newBehaviours_.erase(std::remove_if(newBehaviours_.begin(), newBehaviours_.end(), dead),
                             newBehaviours_.end());
    }
}

void Engine::ProcessDestroys() {
    // Hooks may request further destroys. Each round swaps the lists out so new requests land in
    // empty ones, and the loop repeats until none are left.
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        std::vector<Ref<Component>> comps;
        comps.swap(destroyComponents_);
        for (auto& ref : comps) {
            Component* c = ref.get();
            if (!c)
                continue;
            TearDownComponent(c);
            if (!ref)
                continue;
            auto& list = c->gameObject_->components_;
            // Looked up only after the teardown, because its hooks may have changed the component
            // list.
            auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
            if (it != list.end()) {
                // Ownership leaves the list before the erase, so the component's destructor runs
                // when the list no longer holds it.
                std::unique_ptr<Component> owned = std::move(*it);
                list.erase(it);
            }
        }
        std::vector<Ref<GameObject>> objs;
        objs.swap(destroyObjects_);
        for (auto& ref : objs) {
            GameObject* o = ref.get();
            if (o && !o->dead_)
                DestroyObjectNow(o);
        }
        RemoveDeadObjects();
    }
}

// --- Frame loop ------------------------------------------------------------------------------

Engine::HookId Engine::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    HookId id = nextHook_++;
    hooks_.push_back(std::make_unique<Hook>(Hook{id, phase, std::move(hook)}));
    return id;
}

void Engine::RemoveFrameHook(HookId id) {
    // Only marked here: the hook may be the one running. The list is compacted after the frame.
    for (auto& h : hooks_) {
        if (h->id == id) {
            h->removed = true;
            hooksHaveHoles_ = true;
        }
    }
    // RunHooks is called only from Frame, so outside a frame no hook can be running and the entry
    // can go at once.
    if (!inFrame_)
        CompactHooks();
}

void Engine::CompactHooks() {
    if (!hooksHaveHoles_)
        return;
    hooksHaveHoles_ = false;
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [](auto& h) { return h->removed; }),
                 hooks_.end());
}

void Engine::RunHooks(FramePhase phase) {
    // Index, not iterators: a hook may add hooks (they run from their phase's next turn on).
    const size_t n = hooks_.size();
    for (size_t i = 0; i < n; ++i) {
        Hook* h = hooks_[i].get();
        if (h->phase == phase && !h->removed)
            h->fn();
    }
}

// Starts what has woken, in order, within one batch at a time. A Start that wakes another
// component gets it started in a further batch of the same call, so a low execution order there
// does not put it ahead of the earlier batch.
void Engine::RunPendingStarts() {
    startHold_.clear();
    while (!pendingStart_.empty()) {
        startBatch_.swap(pendingStart_);
        pendingStart_.clear();
        // Creation serials are unique, so a plain sort gives the stable order without the
        // temporary buffer stable_sort takes every frame while a held component waits.
        std::sort(startBatch_.begin(), startBatch_.end(),
                         [](const Ref<Component>& a, const Ref<Component>& b) {
                             if (!a || !b)
                                 return static_cast<bool>(a) && !b;
                             return Before(a->ExecutionOrder(), a->serial_, b->ExecutionOrder(),
                                           b->serial_);
                         });
        for (auto& ref : startBatch_) {
            Component* c = ref.get();
            if (!c || c->started_ || c->tornDown_)
                continue;
            if (!c->isActiveAndEnabled()) {
                // Kept apart from pendingStart_ until the loop is over; putting it back directly
                // would keep the loop from ending.
                startHold_.push_back(ref);  // starts once enabled and active
                continue;
            }
            // Set before the call, so a component cannot start twice.
            c->started_ = true;
            c->Start();
        }
        startBatch_.clear();
    }
    pendingStart_.swap(startHold_);
}

void Engine::FlushNewBehaviours() {
    if (newBehaviours_.empty())
        return;
    size_t mid = behaviours_.size();
    behaviours_.insert(behaviours_.end(), newBehaviours_.begin(), newBehaviours_.end());
    newBehaviours_.clear();
    auto less = [](const Behaviour& a, const Behaviour& b) {
        return Before(a.order, a.serial, b.order, b.serial);
    };
    // Only the new tail needs sorting, as the front is already in order.
    std::stable_sort(behaviours_.begin() + static_cast<std::ptrdiff_t>(mid), behaviours_.end(),
                     less);
    // Merging is needed only when the tail begins before the front ends. With orders 0 and 10
    // present, a new 5 is merged in, while a new 20 already stands in place.
    if (mid > 0 && less(behaviours_[mid], behaviours_[mid - 1])) {
        std::inplace_merge(behaviours_.begin(),
                           behaviours_.begin() + static_cast<std::ptrdiff_t>(mid),
                           behaviours_.end(), less);
    }
}

// skips names the flag that opts a component out, which lets Update and LateUpdate share this
// loop. The state is read just before each call, so a component disabled by an earlier one in the
// same pass is left out.
template <class F>
void Engine::ForEachBehaviour(bool Component::*skips, F&& call) {
    FlushNewBehaviours();
    const size_t n = behaviours_.size();  // woken during the pass: from the next pass on
    for (size_t i = 0; i < n; ++i) {
        Component* c = behaviours_[i].ref.get();
        if (c && !(c->*skips) && c->started_ && !c->tornDown_ && c->enabled_ &&
            c->gameObject_->activeInHierarchy())
            call(c);
    }
}

void Engine::Frame(double realDelta) {
    Engine* previous = g_current;
    g_current = this;
    inFrame_ = true;
    time_.Advance(realDelta);
    RunHooks(FramePhase::FrameStart);
    // Start comes before Update, so a component woken during Update gets its first Update in a
    // later frame.
    RunPendingStarts();
    input_.Dispatch();
    RunHooks(FramePhase::Events);
    ForEachBehaviour(&Component::skipsUpdate_, [](Component* c) { c->Update(); });
    routines_.RunFramePhase();
    ForEachBehaviour(&Component::skipsLateUpdate_, [](Component* c) { c->LateUpdate(); });
    RunHooks(FramePhase::Draw);
    routines_.RunEndOfFramePhase();
    RunHooks(FramePhase::FrameEnd);
    // Destroys come before the switch, so the new scene is built after the old requests are
    // settled. Its Start calls wait for the next frame.
    ProcessDestroys();
    SwitchScene();
    CompactHooks();
    inFrame_ = false;
    // With no previous engine, this one stays current after the frame.
    if (previous)
        g_current = previous;
}

Engine::HookId Engine::AddPauseHook(PauseHook hook) {
    HookId id = nextHook_++;
    pauseHooks_.emplace_back(id, std::make_shared<const PauseHook>(std::move(hook)));
    return id;
}

void Engine::RemovePauseHook(HookId id) {
    std::erase_if(pauseHooks_, [id](const auto& h) { return h.first == id; });
}

void Engine::SetApplicationPaused(bool paused) {
    // Set first, so hooks that ask applicationPaused see the new state.
    applicationPaused_ = paused;
    // A hook may add or remove hooks: run the ones there were, while they are still there.
    const auto hooks = pauseHooks_;
    for (const auto& [id, hook] : hooks) {
        bool present = std::any_of(pauseHooks_.begin(), pauseHooks_.end(),
                                   [id = id](const auto& h) { return h.first == id; });
        if (present)
            (*hook)(paused);
    }
    // Collected after the pause hooks, which may change the scene, and before the callbacks, which
    // may do so too. A component destroyed by an earlier callback reads as absent and is skipped;
    // one merely disabled is still called.
    std::vector<Ref<Component>> comps;
    for (auto& o : objects_) {
        if (!o->activeInHierarchy())
            continue;
        for (auto& c : o->components_) {
            if (c->awoken_ && c->enabled_ && c.get() != o->transform_)
                comps.emplace_back(c.get());
        }
    }
    for (auto& ref : comps) {
        if (Component* c = ref.get())
            c->OnApplicationPause(paused);
    }
}

// --- Facades ---------------------------------------------------------------------------------

void Destroy(GameObject* object) {
    // This and the shortcuts below need a current engine, so one must exist when they are called.
    Engine::Current()->Destroy(object);
}
void Destroy(Component* component) {
    Engine::Current()->Destroy(component);
}
void DontDestroyOnLoad(GameObject* object) {
    Engine::Current()->DontDestroyOnLoad(object);
}

namespace SceneManager {
const std::string& activeSceneName() {
    return Engine::Current()->activeSceneName();
}
}  // namespace SceneManager

}  // namespace engine
