#pragma once
/// The world: loaded scenes, the frame loop, time, routines, destruction and the services every
/// behaviour reaches (random source, preference store, wall clock, input).
///
/// One frame, Tick(dt), runs in this order:
///   1. input for the frame (the UI takes its touches first);
///   2. fixed steps of fixedDeltaTime, as many as scaled time allows (none at time scale 0), each:
///      FixedUpdate, then the physics step with its trigger and collision callbacks;
///   3. Start for behaviours that have not started, then Update;
///   4. routines waiting for a frame or for seconds, and delayed calls;
///   5. tweens, animation controllers with their clip events, particle effects;
///   6. LateUpdate, then camera rigs;
///   7. (the desktop player draws after Tick returns);
///   8. end of frame: pending destroys, then scene load and unload progress.
/// Every callback runs inside fault containment: an exception is logged with the object's name
/// and the frame goes on.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Subsystem.h"
#include "engine/core/Time.h"
#include "engine/platform/PreferenceStore.h"
#include "engine/platform/Random.h"
#include "engine/platform/WallClock.h"

namespace engine {

struct WorldConfig {
    uint64_t seed = 1;
    /// Where progress is kept; an in-memory store when null.
    std::unique_ptr<PreferenceStore> store;
    /// The wall clock; a manual clock (starting 01/01/2025 12:00:00) when null.
    std::unique_ptr<WallClock> clock;
    int screenWidth = 1080;
    int screenHeight = 1920;
    /// Parse scenes for LoadSceneAsync on a worker thread (the player). Off, they are parsed inside
    /// the call, so a load completes on the next frame whatever the machine's speed: a headless run
    /// that loads scenes stays reproducible.
    bool loadScenesInBackground = true;
    /// Whether anything draws this world (the player does; the headless runner does not). Where
    /// nothing does, services may leave out what only a picture shows (the particles' flight).
    bool drawn = true;
};

class World {
public:
    explicit World(WorldConfig config = {});
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    /// Destroys every scene (OnDisable and OnDestroy run).
    ~World();

    /// Advances one frame of dt real seconds (capped at maximumDeltaTime).
    void Tick(float dt);

    Time& GetTime() { return m_time; }
    const Time& GetTime() const { return m_time; }
    /// As WorldConfig::drawn.
    bool IsDrawn() const { return m_drawn; }

    /// Changes whenever a component is added to or removed from any object (or an object with
    /// its components is destroyed): a cache of what objects carry can check it instead of
    /// looking at the objects again.
    uint64_t ComponentsVersion() const { return m_componentsVersion; }
    Input& GetInput() { return m_input; }
    Random& GetRandom() { return *m_random; }
    PreferenceStore& GetStore() { return *m_store; }
    WallClock& GetClock() { return *m_clock; }
    /// Replaces the wall clock (the headless runner installs a simulated one).
    void SetClock(std::unique_ptr<WallClock> clock);

    // Scenes.
    /// An empty, loaded scene (created if absent).
    Scene& CreateScene(const std::string& name);
    Scene* GetScene(std::string_view name) const;
    std::vector<Scene*> GetScenes() const;
    /// The loaded scenes, then the scene of objects kept across loads.
    std::vector<Scene*> GetScenesWithPersistent() const;
    /// New objects without a parent go to the active scene (the first one created by default).
    Scene& GetActiveScene();
    void SetActiveScene(Scene& scene);
    void SetSceneProvider(std::shared_ptr<const SceneProvider> provider) { m_sceneProvider = std::move(provider); }
    /// Loads at once (the runner's first scene). Null, with the error logged, if it cannot be loaded.
    Scene* LoadScene(const std::string& name, std::string* error = nullptr);
    /// Loads beside the loaded scenes (additive) or instead of them; completes over later frames.
    std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name, bool additive = true);
    /// Destroys the scene's objects at a later end of frame.
    std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);
    /// Called with (scene name, true) when a scene has loaded and (name, false) when it is gone.
    void SetSceneListener(std::function<void(const std::string&, bool)> listener) {
        m_sceneListener = std::move(listener);
    }

    // Objects.
    /// A new empty object under parent, or at the root of scene (default: the active scene).
    GameObject* CreateGameObject(std::string name, Transform* parent = nullptr, Scene* scene = nullptr);
    /// A copy of a template under parent (or at the scene root). Copies start active or inactive as
    /// the template is; Awake and OnEnable of the active ones run before this returns.
    GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
    GameObject* Instantiate(const Prefab& prefab, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);
    /// A copy of a live object that was built from a template (its GetOrigin()); null otherwise.
    GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
    /// Destroys the object and its subtree at the end of the frame (or after delay scaled seconds).
    void Destroy(GameObject* object, float delay = 0.0f);
    /// Removes a component at the end of the frame.
    void Destroy(Component* component);
    /// Removes a component now (OnDisable, OnDestroy, then it is gone).
    void DestroyImmediate(Component* component);
    /// Keeps the object when scenes are unloaded or replaced.
    void DontDestroyOnLoad(GameObject* object);

    /// First component of type T in the loaded scenes, depth first in scene order.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (Scene* s : GetScenesWithPersistent()) {
            for (GameObject* root : s->GetRootGameObjects()) {
                if (root->IsDestroyRequested()) continue;
                if (T* t = root->GetComponentInChildren<T>(includeInactive)) return t;
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Scene* s : GetScenesWithPersistent()) {
            for (GameObject* root : s->GetRootGameObjects()) {
                if (!root->IsDestroyRequested()) root->GetComponentsInChildren(out, includeInactive);
            }
        }
        return out;
    }
    /// What is wrong with the scene tree, one line per fault, empty when sound: every object is
    /// kept once, its parent lists it as a child (or its scene as a root), it belongs to a scene of
    /// this world, and an object waiting for destruction is on the way out (it or an ancestor is
    /// queued). A full walk: for tests and debugging, not for a frame.
    std::vector<std::string> CheckSceneTree() const;

    /// Object by path "Root/Child/..." from the roots of the loaded scenes (inactive ones too).
    GameObject* Find(std::string_view path) const;

    // Routines and delayed calls.
    RoutineId StartRoutine(Behaviour& owner, Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutines(const Behaviour& owner);
    size_t RunningRoutineCount() const;
    /// Calls fn after seconds of scaled time, unless owner's object is destroyed first.
    void Invoke(Behaviour& owner, std::function<void()> fn, float seconds);
    void CancelInvokes(const Behaviour& owner);

    /// This world's handle table, which every Ref to its objects resolves through.
    const detail::WorldHandles& Handles() const { return m_handles; }

    // Fault containment.
    /// Runs fn; an exception is logged with the object's name and what was running, then swallowed.
    template <class F>
    bool SafeCall(const Object* context, std::string_view what, F&& fn) {
        try {
            fn();
            return true;
        } catch (...) {
            ReportFault(context, what, std::current_exception());
            return false;
        }
    }
    void ReportFault(const Object* context, std::string_view what, std::exception_ptr error);
    /// Exceptions contained so far.
    size_t FaultCount() const { return m_faults; }

    /// While alive, new components and activations wait to run Awake and OnEnable; when the
    /// outermost batch ends they run in creation order (so a whole scene wakes before any Start).
    class ActivationBatch {
    public:
        explicit ActivationBatch(World& w) : m_world(w) { ++m_world.m_batchDepth; }
        ~ActivationBatch();
        ActivationBatch(const ActivationBatch&) = delete;
        ActivationBatch& operator=(const ActivationBatch&) = delete;

    private:
        World& m_world;
    };

    // Subsystems.
    // Found by a number each subsystem class draws once per process (a load and a compare), not
    // by hashing its type's name: behaviours ask for the sound or tween service many times a
    // frame.
    template <class T>
    T& GetSubsystem() {
        const uint32_t slot = SubsystemSlot<T>();
        if (slot < m_subsystemSlots.size() && m_subsystemSlots[slot]) [[likely]]
            return static_cast<T&>(*m_subsystemSlots[slot]);
        auto owned = std::make_unique<T>(*this);
        T& ref = *owned;
        AddSubsystem(slot, std::move(owned), T::kOrder);
        return ref;
    }
    template <class T>
    T* FindSubsystem() const {
        const uint32_t slot = SubsystemSlot<T>();
        return slot < m_subsystemSlots.size() ? static_cast<T*>(m_subsystemSlots[slot]) : nullptr;
    }

    /// Live behaviours in creation order (destroyed slots skipped), for engine services.
    template <class F>
    void ForEachBehaviour(F&& fn) {
        size_t n = m_behaviours.size();
        for (size_t i = 0; i < n; ++i) {
            if (Behaviour* b = m_behaviours[i]) fn(*b);
        }
    }

private:
    friend class GameObject;
    friend class Component;
    struct RoutineEntry;
    struct Invocation;
    struct PendingLoad;

    /// The number of subsystem class T, drawn the first time it is asked for.
    template <class T>
    static uint32_t SubsystemSlot() {
        static const uint32_t slot = NextSubsystemSlot();
        return slot;
    }
    static uint32_t NextSubsystemSlot();
    void AddSubsystem(uint32_t slot, std::unique_ptr<Subsystem> s, int order);
    /// Calls fn on every subsystem in order. The list is the one of when the pass began: a
    /// subsystem created during the pass joins the next one.
    template <class F>
    void ForEachSubsystem(F&& fn) {
        if (m_subsystemPassStale) {
            m_subsystemPass.clear();
            for (auto& entry : m_subsystems) m_subsystemPass.push_back(entry.second.get());
            m_subsystemPassStale = false;
        }
        // By index and size at the start, as a subsystem added meanwhile only marks the list stale.
        Subsystem* const* pass = m_subsystemPass.data();
        const size_t n = m_subsystemPass.size();
        for (size_t i = 0; i < n; ++i) fn(*pass[i]);
    }
    /// Enabled, not removed, on an object active in the hierarchy (Behaviour::IsActiveAndEnabled,
    /// read in place for the frame's passes over every behaviour).
    static bool Runs(const Behaviour& b) {
        return b.m_started && b.m_enabled && !b.m_removed && b.m_gameObject && b.m_gameObject->m_activeInHierarchy;
    }
    void RegisterBehaviour(Behaviour& b);
    /// Takes a destroyed behaviour out of m_behaviours and out of every hook list.
    void UnregisterBehaviour(Behaviour& b);
    /// Calls hook (Behaviour::kHookUpdate, ...) on each behaviour of its list that runs, in
    /// creation order; one whose hook turns out to be the empty one leaves the list.
    template <class Call>
    void RunHook(int hook, const char* what, Call&& call);
    void OnComponentAttached(Component& c);
    void OnActivationChanged(GameObject& root, bool wasActive);
    void WakeBehaviour(Behaviour& b);
    void EnableBehaviour(Behaviour& b);
    void DisableBehaviour(Behaviour& b);
    void RunPendingStarts();
    void RunFixedStep();
    void RunRoutines();
    void ResumeRoutine(RoutineEntry& e);
    void RunInvocations();
    void EndOfFrame();
    void MarkForDestroy(GameObject& object);
    void DestroyNow(GameObject& object);
    void RemoveComponentNow(Component& c);
    void ProgressSceneOperations();
    void BuildLoadedScene(PendingLoad& load);
    void UnloadSceneNow(Scene& scene);
    void FlushActivations();
    GameObject* InstantiateWith(const Prefab& prefab, Transform* parent,
                                const std::function<void(GameObject&)>& place);

    detail::WorldHandles m_handles;  // first: the objects' slots outlive every other member
    Time m_time;
    Input m_input;
    std::unique_ptr<Random> m_random;
    std::unique_ptr<PreferenceStore> m_store;
    std::unique_ptr<WallClock> m_clock;
    double m_fixedAccumulator = 0;

    std::vector<std::unique_ptr<GameObject>> m_objects;  // owner of every object; swap-removed
    std::vector<std::unique_ptr<Component>> m_graveyard;  // removed components, freed at frame end
    std::vector<std::unique_ptr<Scene>> m_scenes;
    Scene* m_activeScene = nullptr;
    std::unique_ptr<Scene> m_persistentScene;
    std::shared_ptr<const SceneProvider> m_sceneProvider;
    std::function<void(const std::string&, bool)> m_sceneListener;
    std::vector<std::unique_ptr<PendingLoad>> m_pendingLoads;
    std::vector<std::pair<std::string, std::shared_ptr<AsyncOperation>>> m_pendingUnloads;

    std::vector<Behaviour*> m_behaviours;  // creation order; null where destroyed
    size_t m_deadBehaviourSlots = 0;
    /// For each frame hook, the behaviours that may do something in it, in creation order: one
    /// leaves when it is destroyed or its hook is found to be the empty one, so a frame's passes
    /// read only the few behaviours that have the hook (most have one or none of the three).
    struct HookList {
        std::vector<Behaviour*> entries;  // null where one has left
        size_t left = 0;
    };
    HookList m_hooks[Behaviour::kHookCount];
    std::vector<Ref<Behaviour>> m_pendingStart;
    int m_batchDepth = 0;
    std::vector<Ref<Component>> m_pendingActivation;

    std::vector<std::unique_ptr<RoutineEntry>> m_routines;
    uint64_t m_nextRoutineId = 1;
    uint64_t m_componentsVersion = 0;
    std::vector<Invocation> m_invocations;

    std::vector<Ref<GameObject>> m_destroyQueue;
    std::vector<std::pair<double, Ref<GameObject>>> m_delayedDestroys;
    std::vector<Ref<Component>> m_componentRemovals;

    std::vector<std::pair<int, std::unique_ptr<Subsystem>>> m_subsystems;  // sorted by order
    std::vector<Subsystem*> m_subsystemPass;  // m_subsystems in order, rebuilt when stale
    bool m_subsystemPassStale = true;
    std::vector<Subsystem*> m_subsystemSlots;  // by SubsystemSlot<T>(); null where none is made

    size_t m_faults = 0;
    bool m_tearingDown = false;
    bool m_loadInBackground = true;
    bool m_drawn = true;
};

}  // namespace engine
