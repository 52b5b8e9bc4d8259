/*
 * Owns the objects, scenes, routines, delayed calls and subsystems of one world and advances them
 * together, a frame per Tick, in a fixed order from input to end of frame. Calls into behaviours
 * and subsystems go through SafeCall, and they may create, destroy, start or stop things while a
 * list is being walked. The passes therefore work by index up to a size taken at the start, or on
 * a list swapped out beforehand, and entries are emptied or flagged first and removed later.
 * Objects and components given to Destroy stay whole until EndOfFrame, which also finishes scene
 * loads and unloads.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

#include "engine/core/Check.h"
#include "engine/platform/Log.h"
#include "engine/platform/MemoryPreferenceStore.h"
#include "engine/platform/PreferenceStore.h"
#include "engine/platform/Random.h"
#include "engine/platform/WallClock.h"

namespace engine {

// One started coroutine. Entries are held by unique_ptr, so a reference to one stays valid when
// the routine being resumed starts others and m_routines grows. The entry owns the coroutine
// frame, which is destroyed by the sweep in RunRoutines or by the world's destructor.
struct World::RoutineEntry {
    RoutineId id;
    Routine::Handle handle;
    Ref<Behaviour> owner;
    // Stopping a routine only sets this; its frame lives on until the next sweep.
    bool done = false;
    // Set while the coroutine's own code is on the stack, when its frame must not be destroyed.
    bool running = false;
};

// One delayed call, kept by value in m_invocations. A call that adds another may move the entries,
// so RunInvocations keeps no reference to one across a call.
struct World::Invocation {
    Ref<Behaviour> owner;
    double at = 0;
    std::function<void()> fn;
    bool done = false;
};

// A scene load between its request and its building. The error text is shared with the parse,
// which may write it on a worker thread; the world reads it after taking the future's result,
// which orders the two accesses.
struct World::PendingLoad {
    std::string name;
    bool additive = true;
    // The load is built at the end of a later frame than this one, however soon the parse is
    // ready.
    int requestedFrame = 0;
    std::future<std::shared_ptr<const PrefabSource>> parsed;
    std::shared_ptr<std::string> error = std::make_shared<std::string>();
    std::shared_ptr<AsyncOperation> op;
};

namespace {
// Frame times arrive as floats (0.02f is not 0.02), so waits and delays count as elapsed within
// ten microseconds of their target.
constexpr double kTimeEpsilon = 1e-5;
}  // namespace

namespace detail {
// The awaiters in Routine.h know World only by a forward declaration, so they read its clock and
// frame number through these functions.
double ScaledNow(World& w) {
    return w.GetTime().time;
}
double UnscaledNow(World& w) {
    return w.GetTime().unscaledTime;
}
int FrameNow(World& w) {
    return w.GetTime().frameCount;
}
}  // namespace detail

// Without a store or clock in the config the world falls back to a MemoryPreferenceStore and a
// ManualWallClock set to a fixed moment, so two worlds made with the same seed and no clock begin
// alike.
World::World(WorldConfig config) {
    m_random = std::make_unique<Random>(config.seed);
    m_store = config.store ? std::move(config.store) : std::make_unique<MemoryPreferenceStore>();
    m_clock = config.clock ? std::move(config.clock)
                           : std::make_unique<ManualWallClock>(DateTime::FromCivil(2025, 1, 1, 12, 0, 0));
    m_input.SetScreenSize(config.screenWidth, config.screenHeight);
    m_loadInBackground = config.loadScenesInBackground;
    m_drawn = config.drawn;
    // Kept apart from m_scenes, so GetScene, GetScenes and a replacing scene load do not see it;
    // code that wants it as well has to add it, as Find does.
    m_persistentScene = std::make_unique<Scene>(*this, "DontDestroyOnLoad");
}

// Everything is marked before anything is destroyed, so an OnDestroy in one scene already sees the
// objects of the other scenes as going away.
World::~World() {
    m_tearingDown = true;
    std::vector<Scene*> all = GetScenes();
    if (m_persistentScene) all.push_back(m_persistentScene.get());
    for (Scene* s : all) {
        for (GameObject* r : s->m_roots) MarkForDestroy(*r);
    }
    for (Scene* s : all) {
        // DestroyNow takes the object out of m_roots, so the walk needs a copy.
        std::vector<GameObject*> roots = s->m_roots;
        for (GameObject* r : roots) DestroyNow(*r);
    }
    // Destroying the owners only flagged their routines as done; the frames are freed here, since
    // no further RunRoutines will sweep them.
    for (auto& e : m_routines) {
        if (e->handle) e->handle.destroy();
    }
    m_routines.clear();
    m_invocations.clear();
    m_graveyard.clear();
    m_objects.clear();
    m_subsystems.clear();
    m_subsystemPass.clear();
    m_subsystemSlots.clear();
    // A parse may still be running on a worker; none goes on after the world is gone.
    for (auto& load : m_pendingLoads) {
        if (load->parsed.valid()) load->parsed.wait();
    }
}

// Null leaves the current clock in place, so m_clock stays set.
void World::SetClock(std::unique_ptr<WallClock> clock) {
    if (clock) m_clock = std::move(clock);
}

// ---------------------------------------------------------------- frame

template <class Call>
void World::RunHook(int hook, const char* what, Call&& call) {
    // Calls one hook on each listed behaviour that Runs accepts. A null entry is a slot given up
    // during this pass or an earlier one. After its call, a behaviour whose m_emptyHooks carries
    // this hook's bit (hook 2 has bit 4) drops out of the list, so later passes do not visit it.
    HookList& list = m_hooks[hook];
    const auto empty = static_cast<uint8_t>(1u << hook);
    // By index and size at the start: behaviours added meanwhile join the next pass.
    const size_t n = list.entries.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = list.entries[i];
        if (!b || !Runs(*b)) continue;
        SafeCall(b, what, [&call, b] { call(*b); });
        // Still listed means still alive (a destroyed one is taken out before it is freed).
        if (list.entries[i] == b && (b->m_emptyHooks & empty)) {
            // Emptied rather than erased: erasing would shift the entries still to be visited and
            // make the stored m_hookSlots wrong. EndOfFrame closes the gaps.
            list.entries[i] = nullptr;
            b->m_hookSlots[hook] = static_cast<size_t>(-1);
            ++list.left;
        }
    }
}

void World::Tick(float dt) {
    // Everything the frame stores reaches the disk in one transaction at its end.
    PreferenceStore::Batch saves(*m_store);
    // A negative frame counts as 0 and a long one is cut. With a maximum of 0.1, a time scale of
    // 0.5 and a fixed step of 0.02, a frame of 0.5 s becomes 0.1 real and 0.05 scaled seconds,
    // which gives two fixed steps and leaves about 0.01 in the accumulator.
    if (dt < 0) dt = 0;
    if (dt > m_time.maximumDeltaTime) dt = m_time.maximumDeltaTime;
    // Raised before anything runs, so a NextFrame wait begun anywhere in this frame carries this
    // number and is over in the next.
    ++m_time.frameCount;
    m_time.unscaledDeltaTime = dt;
    m_time.unscaledTime += dt;
    // A negative time scale acts as 0: game time stands still but does not run backwards.
    float scaled = dt * std::max(0.0f, m_time.timeScale);
    m_time.deltaTime = scaled;
    m_time.time += scaled;

    // 1. input
    m_input.BeginFrame();
    ForEachSubsystem([&](Subsystem& s) { SafeCall(nullptr, "input", [&] { s.OnInput(); }); });

    // 2. fixed steps
    m_fixedAccumulator += scaled;
    const double step = m_time.fixedDeltaTime;
    // With a step length of 0 the loop below would never end, so no fixed steps run then.
    if (step > 0) {
        // The accumulator sums rounded values and can fall a hair short of a whole step. The
        // tolerance lets that step run now; the tiny negative remainder is made up by the next
        // frame.
        while (m_fixedAccumulator + 1e-7 >= step) {
            m_fixedAccumulator -= step;
            RunFixedStep();
        }
    }
    // The fixed steps left their own length in deltaTime; Update and the rest of the frame need
    // the frame's.
    m_time.deltaTime = scaled;

    // 3. Start, Update
    RunPendingStarts();
    RunHook(Behaviour::kHookUpdate, "Update", [](Behaviour& b) { b.Update(); });

    // 4. routines and delayed calls
    RunRoutines();
    RunInvocations();

    // 5. tweens, animation, effects
    ForEachSubsystem([&](Subsystem& s) { SafeCall(nullptr, "animate", [&] { s.OnAnimate(); }); });

    // 6. LateUpdate, camera rigs
    RunHook(Behaviour::kHookLateUpdate, "LateUpdate", [](Behaviour& b) { b.LateUpdate(); });
    ForEachSubsystem([&](Subsystem& s) { SafeCall(nullptr, "late update", [&] { s.OnLateUpdate(); }); });

    // 8. end of frame
    EndOfFrame();
}

// One physics step; a frame may run none or several. Inside it deltaTime is the step length, so
// code that reads deltaTime works in FixedUpdate and Update alike.
void World::RunFixedStep() {
    m_time.inFixedTimeStep = true;
    m_time.deltaTime = m_time.fixedDeltaTime;
    m_time.fixedTime += m_time.fixedDeltaTime;
    // Also done here, not just before Update, so a behaviour enabled before this step gets its
    // Start ahead of the FixedUpdate pass.
    RunPendingStarts();
    RunHook(Behaviour::kHookFixedUpdate, "FixedUpdate", [](Behaviour& b) { b.FixedUpdate(); });
    ForEachSubsystem([&](Subsystem& s) { SafeCall(nullptr, "physics step", [&] { s.OnFixedStep(); }); });
    m_time.inFixedTimeStep = false;
}

// Gives Start to the behaviours whose OnEnable has run and which are active and enabled now.
// Called before each FixedUpdate pass and before the Update pass.
void World::RunPendingStarts() {
    if (m_pendingStart.empty()) return;
    // Usually every behaviour still waiting is on an inactive object or disabled: then the list
    // stays as it is, and is not copied.
    const bool anyToStart = std::any_of(m_pendingStart.begin(), m_pendingStart.end(), [](const Ref<Behaviour>& r) {
        // Entries that are gone, removed or already started count too, so that the pass below
        // clears them out of the list.
        const Behaviour* b = r.Get();
        return !b || b->m_started || b->m_removed || b->IsActiveAndEnabled();
    });
    if (!anyToStart) return;
    std::vector<Ref<Behaviour>> pending;
    // A Start may enable other behaviours, which appends to m_pendingStart; the swap keeps that
    // from disturbing the walk.
    pending.swap(m_pendingStart);
    std::vector<Ref<Behaviour>> keep;
    for (const Ref<Behaviour>& r : pending) {
        Behaviour* b = r.Get();
        if (!b || b->m_started || b->m_removed) continue;
        if (!b->IsActiveAndEnabled()) {
            keep.push_back(r);  // starts when it is next enabled and active
            continue;
        }
        // Set before the call: a Start that throws is not tried again, and one that turns its own
        // behaviour off and on does not queue it a second time.
        b->m_started = true;
        SafeCall(b, "Start", [b] { b->Start(); });
    }
    // Behaviours enabled during these Starts were appended to m_pendingStart; keep both.
    keep.insert(keep.end(), m_pendingStart.begin(), m_pendingStart.end());
    // Behaviours queued during this pass get their Start in the next one, after those kept
    // waiting.
    m_pendingStart.swap(keep);
}

// Counts and logs an exception. It is thrown again here because that is the way to read the
// message out of an exception_ptr; anything not derived from std::exception is logged as "unknown
// exception". The context may be null, as it is for subsystems.
void World::ReportFault(const Object* context, std::string_view what, std::exception_ptr error) {
    ++m_faults;
    std::string message = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    if (auto* c = dynamic_cast<const Component*>(context)) {
        Log::Error("Exception in {} of '{}' ({}): {}", what, c->GetName(), c->TypeName(), message);
    } else if (context) {
        Log::Error("Exception in {} of '{}': {}", what, context->GetName(), message);
    } else {
        Log::Error("Exception in {}: {}", what, message);
    }
}

// ---------------------------------------------------------------- lifecycle

void World::RegisterBehaviour(Behaviour& b) {
    // Each behaviour remembers its slot in the main list and in each hook list, so
    // UnregisterBehaviour can clear them without a search.
    b.m_worldSlot = m_behaviours.size();
    m_behaviours.push_back(&b);
    for (int k = 0; k < Behaviour::kHookCount; ++k) {
        b.m_hookSlots[k] = m_hooks[k].entries.size();
        m_hooks[k].entries.push_back(&b);
    }
}

// Each slot is checked to hold this very behaviour before it is cleared. A hook that RunHook
// already dropped has slot -1, which as a size_t is past any list, so it is not counted in left
// twice.
void World::UnregisterBehaviour(Behaviour& b) {
    if (b.m_worldSlot < m_behaviours.size() && m_behaviours[b.m_worldSlot] == &b) {
        m_behaviours[b.m_worldSlot] = nullptr;
        ++m_deadBehaviourSlots;
    }
    for (int k = 0; k < Behaviour::kHookCount; ++k) {
        HookList& list = m_hooks[k];
        const size_t slot = b.m_hookSlots[k];
        if (slot < list.entries.size() && list.entries[slot] == &b) {
            list.entries[slot] = nullptr;
            ++list.left;
        }
        b.m_hookSlots[k] = static_cast<size_t>(-1);
    }
}

// Brings a new component to life: registration, OnAttach, then Awake and OnEnable if its object is
// active. On an inactive object the last two wait for an activation.
void World::OnComponentAttached(Component& c) {
    c.gameObject().m_componentsVersion = ++m_componentsVersion;
    auto* b = c.As<Behaviour>();
    if (b) RegisterBehaviour(*b);
    // OnAttach may get rid of the component, so it is looked at again through a Ref before going
    // on.
    Ref<Component> ref(&c);
    SafeCall(&c, "attach", [&c] { c.OnAttach(); });
    if (!ref) return;
    // Inside a batch the rest of the tree may not exist yet; Awake and OnEnable wait for
    // FlushActivations.
    if (m_batchDepth > 0) {
        m_pendingActivation.push_back(ref);
        return;
    }
    if (b && c.gameObject().IsActiveInHierarchy()) {
        WakeBehaviour(*b);
        if (Ref<Behaviour>(b) && b->IsEnabled() && b->IsActiveAndEnabled()) EnableBehaviour(*b);
    }
}

// Gives a behaviour its one Awake. The flag is set first, so an Awake that throws or switches its
// object off and on is not run again. Callers do not ask whether the behaviour is enabled: a
// disabled one on an active object wakes too, but gets no OnEnable.
void World::WakeBehaviour(Behaviour& b) {
    if (b.m_awoken) return;
    b.m_awoken = true;
    SafeCall(&b, "Awake", [&b] { b.Awake(); });
}

// m_enabledCalled pairs the calls: OnEnable runs once until DisableBehaviour clears it, so asking
// twice does no harm.
void World::EnableBehaviour(Behaviour& b) {
    if (b.m_enabledCalled || b.m_removed) return;
    b.m_enabledCalled = true;
    Ref<Behaviour> ref(&b);
    SafeCall(&b, "OnEnable", [&b] { b.OnEnable(); });
    // A behaviour switched off and on before its Start can be listed twice; once it has started,
    // RunPendingStarts drops the second entry.
    if (ref && !b.m_started) m_pendingStart.push_back(ref);
}

// Does nothing unless OnEnable was called, so a behaviour that never was enabled gets no
// OnDisable.
void World::DisableBehaviour(Behaviour& b) {
    if (!b.m_enabledCalled) return;
    b.m_enabledCalled = false;
    SafeCall(&b, "OnDisable", [&b] { b.OnDisable(); });
}

// Tells every component of the subtree that its object went active or inactive. The whole list is
// gathered before the first callback, since callbacks may change the tree, and is held as Refs so
// that components destroyed on the way are skipped.
void World::OnActivationChanged(GameObject& root, bool wasActive) {
    (void)wasActive;
    std::vector<Component*> comps;
    std::vector<Transform*> stack{&root.transform()};
    // Pre-order walk in child order.
    std::vector<GameObject*> order;
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        order.push_back(&t->gameObject());
        const auto& ch = t->Children();
        // Pushed last to first, so the first child is popped first: children A and B go on as B, A
        // and come off as A, B.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    for (GameObject* o : order) {
        for (auto& c : o->m_components) {
            if (!c->m_removed) comps.push_back(c.get());
        }
    }
    std::vector<Ref<Component>> refs(comps.begin(), comps.end());
    for (Ref<Component>& r : refs) {
        Component* c = r.Get();
        if (!c || c->m_removed) continue;
        SafeCall(c, "activation", [c] { c->OnActivationChanged(); });
        auto* b = c->As<Behaviour>();
        if (!b) continue;
        // Asked anew for each component, because an earlier callback may have switched the object
        // again.
        bool active = c->gameObject().IsActiveInHierarchy();
        if (active) {
            // Only waking is put off by a batch; a deactivation takes effect at once.
            if (m_batchDepth > 0) {
                m_pendingActivation.push_back(r);
                continue;
            }
            WakeBehaviour(*b);
            if (r && b->IsEnabled()) EnableBehaviour(*b);
        } else {
            DisableBehaviour(*b);
        }
    }
}

// Batches nest and only the outermost one flushes, so copies made while a scene is being built
// wake together with that scene.
World::ActivationBatch::~ActivationBatch() {
    if (--m_world.m_batchDepth == 0) m_world.FlushActivations();
}

void World::FlushActivations() {
    while (!m_pendingActivation.empty()) {
        std::vector<Ref<Component>> pending;
        // An Awake that instantiates opens and flushes a batch of its own, in a nested call to
        // this function; after the swap that call finds just the new entries. A component listed
        // twice is harmless, since the Awake and OnEnable flags turn the second turn into nothing.
        pending.swap(m_pendingActivation);
        // All Awakes first, then the OnEnables, so a batch (a loaded scene) is awake as a whole.
        for (Ref<Component>& r : pending) {
            auto* b = (r.Get() ? r.Get()->As<Behaviour>() : nullptr);
            if (b && !b->m_removed && b->gameObject().IsActiveInHierarchy()) WakeBehaviour(*b);
        }
        for (Ref<Component>& r : pending) {
            auto* b = (r.Get() ? r.Get()->As<Behaviour>() : nullptr);
            // Checked again here, because one of the Awakes may have disabled the behaviour or its
            // object.
            if (b && !b->m_removed && b->IsActiveAndEnabled()) EnableBehaviour(*b);
        }
    }
}

// ---------------------------------------------------------------- objects

GameObject* World::CreateGameObject(std::string name, Transform* parent, Scene* scene) {
    // DestroyNow has already listed the subtree of a dying parent; a child added now would be
    // missed by it. A parent that is merely waiting for its destruction is accepted, and the new
    // object goes with it.
    if (parent && parent->gameObject().m_dying) {
        Log::Error("CreateGameObject: '{}' is being destroyed; '{}' is not created under it",
                   parent->gameObject().GetName(), name);
        return nullptr;
    }
    ENGINE_ASSERT(!parent || &parent->gameObject().GetWorld() == this, "'{}' is created under an object of another world",
                  name);
    // A parent decides the scene, whatever the scene argument says; with neither, the object goes
    // into the active scene.
    Scene& s = parent ? parent->gameObject().GetScene() : (scene ? *scene : GetActiveScene());
    detail::ConstructionScope construction(*this);
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this, s, std::move(name)));
    GameObject* o = owned.get();
    // Its place in m_objects, by which DestroyNow finds it directly; it must be updated whenever
    // the object is moved there.
    o->m_worldIndex = m_objects.size();
    m_objects.push_back(std::move(owned));
    if (parent) {
        // Linked directly instead of through SetParent: a new transform starts dirty, which fits
        // the parent's rule that under its dirty flags every descendant is dirty.
        o->m_transform.m_parent = parent;
        parent->m_children.push_back(&o->m_transform);
        o->m_activeInHierarchy = parent->gameObject().IsActiveInHierarchy();
        // Part of a subtree that goes at the end of the frame: it goes with it.
        o->m_destroyRequested = parent->gameObject().m_destroyRequested;
    } else {
        s.m_roots.push_back(o);
    }
    return o;
}

GameObject* World::Instantiate(const Prefab& prefab, Transform* parent) {
    return InstantiateWith(prefab, parent, nullptr);
}

GameObject* World::Instantiate(const Prefab& prefab, const Vector3& position, const Quaternion& rotation,
                               Transform* parent) {
    // Position and rotation are in world space even when a parent is given, because the setters
    // used here go through the parent.
    return InstantiateWith(prefab, parent, [&](GameObject& root) {
        root.transform().SetPosition(position);
        root.transform().SetRotation(rotation);
    });
}

GameObject* World::InstantiateWith(const Prefab& prefab, Transform* parent,
                                   const std::function<void(GameObject&)>& place) {
    if (!prefab) {
        Log::Error("Instantiate: the template is not set");
        return nullptr;
    }
    // Checked before Build, which would otherwise try to create its objects under a parent whose
    // subtree is already fixed for destruction.
    if (parent && parent->gameObject().m_dying) {
        Log::Error("Instantiate: '{}' is being destroyed; no copy of '{}' is made under it",
                   parent->gameObject().GetName(), prefab.GetName());
        return nullptr;
    }
    Scene& s = parent ? parent->gameObject().GetScene() : GetActiveScene();
    GameObject* root = nullptr;
    {
        // The copy is placed before any of its behaviours wakes.
        ActivationBatch batch(*this);
        detail::ConstructionScope construction(*this);
        SafeCall(nullptr, "Instantiate " + prefab.GetName(), [&] {
            root = prefab.Source()->Build(*this, s, parent);
            if (root && place) place(*root);
        });
    }
    // The batch has ended, so Awake and OnEnable have run by now, unless an outer batch is still
    // open. The result is null when Build threw before giving a root.
    return root;
}

// Makes a fresh copy of the template the original came from; changes made to the original since
// then are not carried over.
GameObject* World::Instantiate(const GameObject& original, Transform* parent) {
    if (!original.GetOrigin()) {
        Log::Error("Instantiate: '{}' was not built from a template and cannot be copied",
                   original.GetName());
        return nullptr;
    }
    return Instantiate(Prefab(original.GetOrigin()), parent);
}

// The object stays in the tree until the end of the frame. A repeated request, or one for an
// object under a parent already on its way out, is ignored because the mark covers the whole
// subtree.
void World::Destroy(GameObject* object, float delay) {
    if (!object || object->m_destroyRequested) return;
    // The delay runs in scaled time and so stalls while the time scale is 0. The object is not
    // marked until it is due, and may be destroyed earlier by another request.
    if (delay > 0) {
        m_delayedDestroys.emplace_back(m_time.time + delay, Ref<GameObject>(object));
        return;
    }
    MarkForDestroy(*object);
    m_destroyQueue.emplace_back(object);
}

void World::MarkForDestroy(GameObject& object) {
    // The whole subtree reads as going away from now on, so services can skip it, and its place
    // in the tree is fixed (SetParent refuses to move anything out of it or into it).
    std::vector<Transform*> stack{&object.transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject().m_destroyRequested = true;
        for (Transform* c : t->Children()) stack.push_back(c);
    }
}

// The component goes on working until the end of the frame. Asking twice is harmless:
// RemoveComponentNow leaves when m_removed is set.
void World::Destroy(Component* component) {
    if (!component || component->m_removed) return;
    m_componentRemovals.emplace_back(component);
}

// Runs OnDisable, OnDestroy and OnDetach within this call, yet the memory is kept until the end of
// the frame, so a component may remove itself from its own code.
void World::DestroyImmediate(Component* component) {
    if (!component || component->m_removed) return;
    RemoveComponentNow(*component);
}

// Works on the whole tree the object belongs to: given a child, its root and all the root's
// descendants move to the persistent scene.
void World::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    Transform& root = object->transform().Root();
    GameObject& r = root.gameObject();
    if (&r.GetScene() == m_persistentScene.get()) return;
    auto& roots = r.m_scene->m_roots;
    roots.erase(std::remove(roots.begin(), roots.end(), &r), roots.end());
    std::vector<Transform*> stack{&root};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        // Each object stores its own scene pointer, and a child must always name the same scene as
        // its parent, so moving the root alone is not enough.
        t->gameObject().m_scene = m_persistentScene.get();
        for (Transform* c : t->Children()) stack.push_back(c);
    }
    m_persistentScene->m_roots.push_back(&r);
}

// The first name must be a root's, the rest is looked up below it: "A/B/C" takes a root named A
// and asks it for "B/C". If that fails, other roots named A are tried. The persistent scene is
// searched last.
GameObject* World::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::vector<Scene*> scenes = GetScenes();
    if (m_persistentScene) scenes.push_back(m_persistentScene.get());
    for (Scene* s : scenes) {
        for (GameObject* r : s->m_roots) {
            if (r->IsDestroyRequested() || r->GetName() != first) continue;
            if (slash == std::string_view::npos) return r;
            if (Transform* t = r->transform().Find(path.substr(slash + 1))) return &t->gameObject();
        }
    }
    return nullptr;
}

// Takes one component off a living object, in the order OnDisable, OnDestroy, OnDetach. OnDestroy
// is left out for a behaviour that never woke.
void World::RemoveComponentNow(Component& c) {
    // On an object being destroyed the component goes with it, in the order its object's
    // destruction gives; its list of components is being walked and stays as it is.
    if (c.m_removed || c.gameObject().m_dying) return;
    // The world's counter gives each change a new number, which the object keeps, so a cached list
    // of components can be recognised as out of date.
    c.gameObject().m_componentsVersion = ++m_componentsVersion;
    auto* b = c.As<Behaviour>();
    if (b) {
        DisableBehaviour(*b);
        if (b->m_awoken) SafeCall(b, "OnDestroy", [b] { b->OnDestroy(); });
    }
    // Set before OnDetach, so a removal asked for from in there returns at once.
    c.m_removed = true;
    SafeCall(&c, "detach", [&c] { c.OnDetach(); });
    if (b) {
        UnregisterBehaviour(*b);
        StopRoutines(*b);
        CancelInvokes(*b);
    }
    auto& comps = c.gameObject().m_components;
    for (auto it = comps.begin(); it != comps.end(); ++it) {
        if (it->get() == &c) {
            // The caller may be a method of this very component, so it is parked until EndOfFrame
            // clears the graveyard.
            m_graveyard.push_back(std::move(*it));
            comps.erase(it);
            break;
        }
    }
}

// Destroys a subtree in passes: every OnDisable, then every OnDestroy, then every OnDetach, then
// the memory. An OnDestroy can therefore still reach the other components of the subtree,
// whichever object comes first.
void World::DestroyNow(GameObject& object) {
    ENGINE_ASSERT(!object.m_dying, "'{}' is destroyed twice", object.GetName());
    ++m_componentsVersion;
    // Subtree in pre-order.
    std::vector<GameObject*> order;
    std::vector<Transform*> stack{&object.transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        order.push_back(&t->gameObject());
        const auto& ch = t->Children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    // From here the subtree is fixed: nothing is moved into or out of it (SetParent refuses), no
    // object is created under it and no component is added to or removed from its objects. So
    // the list above stays the subtree, and each object's list of components stays as it is.
    for (GameObject* o : order) {
        o->m_destroyRequested = true;
        o->m_dying = true;
        o->m_componentsVersion = m_componentsVersion;
    }
    for (GameObject* o : order) {
        for (auto& c : o->m_components) {
            if (auto* b = c->As<Behaviour>()) DisableBehaviour(*b);
        }
    }
    for (GameObject* o : order) {
        for (auto& c : o->m_components) {
            auto* b = c->As<Behaviour>();
            if (b && b->m_awoken && !b->m_removed) SafeCall(b, "OnDestroy", [b] { b->OnDestroy(); });
        }
    }
    for (GameObject* o : order) {
        for (auto& c : o->m_components) {
            if (c->m_removed) continue;
            c->m_removed = true;
            Component* raw = c.get();
            SafeCall(raw, "detach", [raw] { raw->OnDetach(); });
            if (auto* b = raw->As<Behaviour>()) {
                UnregisterBehaviour(*b);
                // This flags the routines and no more; their frames are freed by the next sweep in
                // RunRoutines.
                StopRoutines(*b);
                CancelInvokes(*b);
            }
        }
    }
    // Unlink the root, then free children before parents.
    Transform& rootT = object.transform();
    // Only the root has a link from outside the subtree; the links within it go with the objects.
    if (rootT.GetParent()) {
        rootT.DetachFromParent();
    } else {
        auto& roots = object.m_scene->m_roots;
        roots.erase(std::remove(roots.begin(), roots.end(), &object), roots.end());
    }
#if ENGINE_CHECKS_ON
    for (GameObject* o : order) {
        ENGINE_ASSERT(o == &object || (o->m_transform.m_parent && o->m_transform.m_parent->gameObject().m_dying),
                      "'{}' left the subtree being destroyed", o->GetName());
        for (const Transform* child : o->m_transform.m_children) {
            ENGINE_ASSERT(child->gameObject().m_dying, "'{}' joined the subtree being destroyed",
                          child->gameObject().GetName());
        }
    }
#endif
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        GameObject* o = *it;
        size_t idx = o->m_worldIndex;
        ENGINE_ASSERT(idx < m_objects.size() && m_objects[idx].get() == o, "'{}' is not where the world keeps it",
                      o->GetName());
        if (idx < m_objects.size() && m_objects[idx].get() == o) {
            std::unique_ptr<GameObject> owned = std::move(m_objects[idx]);
            // The last object fills the gap, so removal needs no shifting: with five objects,
            // removing index 1 moves the one at index 4 there and leaves four. Its stored index
            // has to follow, and m_objects keeps no particular order.
            if (idx != m_objects.size() - 1) {
                m_objects[idx] = std::move(m_objects.back());
                m_objects[idx]->m_worldIndex = idx;
            }
            m_objects.pop_back();
            // The children were freed just before, so these pointers must be gone before the
            // object's own destructor runs.
            owned->m_transform.m_children.clear();
            owned->m_transform.m_parent = nullptr;
            owned.reset();
        }
    }
}

// Compares the links, indices, scenes and destruction marks of all objects and returns one message
// per contradiction, or an empty list. It changes nothing, but searches lists for each object, so
// its cost grows faster than the object count.
std::vector<std::string> World::CheckSceneTree() const {
    std::vector<std::string> faults;
    std::vector<const Scene*> scenes;
    for (const auto& sc : m_scenes) scenes.push_back(sc.get());
    if (m_persistentScene) scenes.push_back(m_persistentScene.get());
    auto queued = [&](const GameObject* o) {
        for (const Ref<GameObject>& r : m_destroyQueue) {
            if (r.Get() == o) return true;
        }
        return false;
    };
    for (size_t i = 0; i < m_objects.size(); ++i) {
        const GameObject* o = m_objects[i].get();
        if (!o) {
            faults.push_back(fmt::format("slot {} holds no object", i));
            continue;
        }
        const std::string& name = o->GetName();
        if (o->m_worldIndex != i) faults.push_back(fmt::format("'{}' thinks it is kept at {}, not {}", name, o->m_worldIndex, i));
        if (o->m_world != this) faults.push_back(fmt::format("'{}' belongs to another world", name));
        if (std::find(scenes.begin(), scenes.end(), o->m_scene) == scenes.end())
            faults.push_back(fmt::format("'{}' is in a scene that is not loaded", name));
        if (o->m_dying) faults.push_back(fmt::format("'{}' is half destroyed", name));
        const Transform* parent = o->m_transform.m_parent;
        if (parent) {
            const GameObject& p = parent->gameObject();
            if (p.m_worldIndex >= m_objects.size() || m_objects[p.m_worldIndex].get() != &p)
                faults.push_back(fmt::format("the parent of '{}' is not kept by the world", name));
            else if (std::count(parent->m_children.begin(), parent->m_children.end(), &o->m_transform) != 1)
                faults.push_back(fmt::format("'{}' is not listed once among its parent's children", name));
            if (p.m_scene != o->m_scene) faults.push_back(fmt::format("'{}' is in another scene than its parent", name));
        } else if (std::count(o->m_scene->m_roots.begin(), o->m_scene->m_roots.end(), o) != 1) {
            faults.push_back(fmt::format("'{}' has no parent and is not listed once among its scene's roots", name));
        }
        for (const Transform* c : o->m_transform.m_children) {
            if (c->m_parent != &o->m_transform)
                faults.push_back(fmt::format("'{}' lists '{}' as a child, which has another parent", name, c->gameObject().GetName()));
        }
        if (o->m_destroyRequested) {
            bool onTheWay = false;
            // The queue holds the objects Destroy was called for, not their descendants, so a mark
            // is justified by any queued ancestor as well.
            for (const Transform* t = &o->m_transform; t && !onTheWay; t = t->m_parent) onTheWay = queued(&t->gameObject());
            if (!onTheWay) faults.push_back(fmt::format("'{}' waits for a destruction that is not coming", name));
        }
    }
    return faults;
}

// ---------------------------------------------------------------- routines

RoutineId World::StartRoutine(Behaviour& owner, Routine routine) {
    // The world takes the coroutine frame over from the Routine, whose destructor would otherwise
    // destroy it. An empty routine gives a default id.
    Routine::Handle h = routine.Release();
    if (!h) return {};
    // Needed before the first resume: the awaiters read the time through this pointer as soon as
    // the routine waits.
    h.promise().world = this;
    auto entry = std::make_unique<RoutineEntry>();
    entry->id = RoutineId{m_nextRoutineId++};
    entry->handle = h;
    entry->owner = Ref<Behaviour>(&owner);
    RoutineEntry& e = *entry;
    // Listed before its first step, so calls made from within that step, such as stopping all of
    // the owner's routines, already find it.
    m_routines.push_back(std::move(entry));
    RoutineId id = e.id;
    ResumeRoutine(e);
    return id;
}

void World::ResumeRoutine(RoutineEntry& e) {
    auto& p = e.handle.promise();
    // The next co_await fills these in again. Clearing them keeps an old wait from being taken for
    // the new one and lets go of whatever the condition captured.
    p.wait = WaitKind::None;
    p.condition = nullptr;
    e.running = true;
    e.handle.resume();
    e.running = false;
    // The promise can still be read after the routine ended or threw, because final_suspend leaves
    // the frame in place until it is destroyed explicitly.
    if (p.error) {
        std::exception_ptr err = p.error;
        p.error = nullptr;
        ReportFault(e.owner.Get(), "routine", err);
        e.done = true;
    } else if (e.handle.done()) {
        e.done = true;
    }
}

// The routine is not resumed again, and its frame is freed by the next sweep. One that stops
// itself still runs on to its next co_await. An unknown id does nothing.
void World::StopRoutine(RoutineId id) {
    for (auto& e : m_routines) {
        if (e->id == id) e->done = true;
    }
}

void World::StopRoutines(const Behaviour& owner) {
    ObjectId oid = owner.GetId();
    for (auto& e : m_routines) {
        if (e->owner.GetId() == oid) e->done = true;
    }
}

size_t World::RunningRoutineCount() const {
    size_t n = 0;
    for (const auto& e : m_routines) {
        if (!e->done && e->owner) ++n;
    }
    return n;
}

void World::RunRoutines() {
    // Routines started during this pass have had their first step inside StartRoutine, so they are
    // left for the next pass.
    size_t n = m_routines.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& e = *m_routines[i];
        if (e.done) continue;
        if (!e.owner) {
            e.done = true;
            continue;
        }
        auto& p = e.handle.promise();
        bool ready = false;
        switch (p.wait) {
            // The routine suspended on something that set no wait; it goes on in the next pass.
            case WaitKind::None:
                ready = true;
                break;
            case WaitKind::NextFrame:
                // A wait begun in Update of frame 7 is not over in that frame's own pass; it ends
                // in frame 8.
                ready = m_time.frameCount > p.suspendedFrame;
                break;
            case WaitKind::ScaledSeconds:
                // Five frames of 0.02f add up to slightly less than 0.1, so without the tolerance
                // a wait of 0.1 s would take a sixth frame. A wait of 0 begun in Update ends in
                // the same frame.
                ready = m_time.time + kTimeEpsilon >= p.resumeAt;
                break;
            case WaitKind::UnscaledSeconds:
                ready = m_time.unscaledTime + kTimeEpsilon >= p.resumeAt;
                break;
            case WaitKind::Until: {
                if (m_time.frameCount <= p.suspendedFrame) break;
                bool ok = false;
                Behaviour* owner = e.owner.Get();
                // A condition that throws counts as not met and is asked again next frame; an
                // empty one is never met.
                SafeCall(owner, "routine condition", [&] { ok = p.condition && p.condition(); });
                ready = ok;
                break;
            }
        }
        if (ready) ResumeRoutine(*m_routines[i]);
    }
    // Free finished frames (never one that is running: a routine may stop itself).
    auto it =
        std::remove_if(m_routines.begin(), m_routines.end(), [](const std::unique_ptr<RoutineEntry>& e) {
            if ((e->done || !e->owner) && !e->running) {
                // Destroying a suspended frame runs the destructors of the routine's local
                // variables.
                if (e->handle) e->handle.destroy();
                return true;
            }
            return false;
        });
    m_routines.erase(it, m_routines.end());
}

// The time is scaled. With 0 seconds the call runs in the next RunInvocations: this frame when
// made from Update, the next frame when made from another delayed call.
void World::Invoke(Behaviour& owner, std::function<void()> fn, float seconds) {
    m_invocations.push_back(Invocation{Ref<Behaviour>(&owner), m_time.time + seconds, std::move(fn)});
}

void World::CancelInvokes(const Behaviour& owner) {
    ObjectId oid = owner.GetId();
    for (auto& inv : m_invocations) {
        if (inv.owner.GetId() == oid) inv.done = true;
    }
}

// Calls that are due in the same pass run in the order they were made, not by due time. The owner
// has to exist still, but is not asked whether it is enabled.
void World::RunInvocations() {
    size_t n = m_invocations.size();
    for (size_t i = 0; i < n; ++i) {
        if (m_invocations[i].done) continue;
        Behaviour* owner = m_invocations[i].owner.Get();
        if (!owner) {
            m_invocations[i].done = true;
            continue;
        }
        if (m_time.time + kTimeEpsilon < m_invocations[i].at) continue;
        // Marked and moved out before the call, because the function may call Invoke and so move
        // the entries, this one included.
        m_invocations[i].done = true;
        std::function<void()> fn = std::move(m_invocations[i].fn);
        SafeCall(owner, "delayed call", [&] {
            if (fn) fn();
        });
    }
    std::erase_if(m_invocations, [](const Invocation& inv) { return inv.done; });
}

// ---------------------------------------------------------------- end of frame

void World::EndOfFrame() {
    ForEachSubsystem([&](Subsystem& s) { SafeCall(nullptr, "end of frame", [&] { s.OnEndOfFrame(); }); });

    for (auto& [at, ref] : m_delayedDestroys) {
        // Due objects join the destroy queue and go in the loop below, in this same frame.
        if (ref && m_time.time + kTimeEpsilon >= at) {
            Destroy(ref.Get());
            ref = nullptr;
        }
    }
    std::erase_if(m_delayedDestroys, [](const auto& d) { return !d.second; });

    // OnDestroy may destroy more; keep going until nothing is pending.
    for (int round = 0; round < 16 && (!m_componentRemovals.empty() || !m_destroyQueue.empty()); ++round) {
        std::vector<Ref<Component>> removals;
        removals.swap(m_componentRemovals);
        for (Ref<Component>& r : removals) {
            if (Component* c = r.Get()) RemoveComponentNow(*c);
        }
        std::vector<Ref<GameObject>> queue;
        queue.swap(m_destroyQueue);
        for (Ref<GameObject>& r : queue) {
            // The Ref is empty if the object already went with a parent from earlier in the queue.
            if (GameObject* o = r.Get()) DestroyNow(*o);
        }
    }
    m_graveyard.clear();

    // Gaps are closed once there are more than 64 and they outnumber the living: 100 gaps among
    // 150 slots are removed, 70 among 200 stay. No hook pass is under way here, so slots may
    // change; the order of the behaviours does not.
    if (m_deadBehaviourSlots > 64 && m_deadBehaviourSlots * 2 > m_behaviours.size()) {
        std::erase(m_behaviours, nullptr);
        for (size_t i = 0; i < m_behaviours.size(); ++i) m_behaviours[i]->m_worldSlot = i;
        m_deadBehaviourSlots = 0;
    }
    for (int k = 0; k < Behaviour::kHookCount; ++k) {
        HookList& list = m_hooks[k];
        if (list.left <= 32 || list.left * 2 <= list.entries.size()) continue;
        std::erase(list.entries, nullptr);
        for (size_t i = 0; i < list.entries.size(); ++i) list.entries[i]->m_hookSlots[k] = i;
        list.left = 0;
    }

    // Comes last, so objects already waiting for destruction are gone before a scene is taken down
    // or built.
    ProgressSceneOperations();
}

// ---------------------------------------------------------------- scenes

Scene& World::CreateScene(const std::string& name) {
    // Names are unique among the loaded scenes: an existing scene is returned as it is. The first
    // scene made becomes the active one.
    if (Scene* s = GetScene(name)) return *s;
    m_scenes.push_back(std::make_unique<Scene>(*this, name));
    if (!m_activeScene) m_activeScene = m_scenes.back().get();
    return *m_scenes.back();
}

Scene* World::GetScene(std::string_view name) const {
    for (const auto& s : m_scenes) {
        if (s->GetName() == name) return s.get();
    }
    return nullptr;
}

// Returns a new list, so the caller can unload scenes while walking it.
std::vector<Scene*> World::GetScenes() const {
    std::vector<Scene*> out;
    out.reserve(m_scenes.size());
    for (const auto& s : m_scenes) out.push_back(s.get());
    return out;
}

std::vector<Scene*> World::GetScenesWithPersistent() const {
    std::vector<Scene*> out = GetScenes();
    if (m_persistentScene) out.push_back(m_persistentScene.get());
    return out;
}

// Makes a scene when none is active, so objects can be created before anything is loaded.
Scene& World::GetActiveScene() {
    if (!m_activeScene) m_activeScene = &CreateScene("Untitled");
    return *m_activeScene;
}

void World::SetActiveScene(Scene& scene) {
    m_activeScene = &scene;
}

// Loads within the call and adds to what is there. If a scene of that name is already loaded, the
// new objects are put into it, whereas LoadSceneAsync reports an error in that case. A failed
// parse creates no scene.
Scene* World::LoadScene(const std::string& name, std::string* error) {
    std::string err;
    std::shared_ptr<const PrefabSource> source;
    if (!m_sceneProvider) {
        err = "no content is set up to load scenes from";
    } else {
        source = m_sceneProvider->LoadScene(name, err);
    }
    if (!source) {
        Log::Error("Cannot load scene '{}': {}", name, err);
        if (error) *error = err;
        return nullptr;
    }
    Scene& s = CreateScene(name);
    {
        ActivationBatch batch(*this);
        detail::ConstructionScope construction(*this);
        SafeCall(nullptr, "building scene " + name, [&] { source->Build(*this, s, nullptr); });
    }
    if (m_sceneListener) m_sceneListener(name, true);
    return &s;
}

std::shared_ptr<AsyncOperation> World::LoadSceneAsync(const std::string& name, bool additive) {
    auto load = std::make_unique<PendingLoad>();
    load->name = name;
    load->additive = additive;
    load->requestedFrame = m_time.frameCount;
    load->op = std::make_shared<AsyncOperation>();
    std::shared_ptr<const SceneProvider> provider = m_sceneProvider;
    std::shared_ptr<std::string> error = load->error;
    // Captures shared pointers and a copy of the name, not the world, so the worker touches no
    // live state and the provider outlasts the parse even if the world changes its own.
    auto parse = [provider, name, error]() -> std::shared_ptr<const PrefabSource> {
        if (!provider) {
            *error = "no content is set up to load scenes from";
            return nullptr;
        }
        return provider->LoadScene(name, *error);
    };
    if (m_loadInBackground) {
        load->parsed = std::async(std::launch::async, parse);
    } else {
        // Parsed right here, but handed over through a future all the same, so both ways finish in
        // ProgressSceneOperations and never before the next frame.
        std::promise<std::shared_ptr<const PrefabSource>> done;
        done.set_value(parse());
        load->parsed = done.get_future();
    }
    auto op = load->op;
    m_pendingLoads.push_back(std::move(load));
    return op;
}

std::shared_ptr<AsyncOperation> World::UnloadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    Scene* s = GetScene(name);
    if (!s || s->m_unloading) {
        // A refused request comes back already done, with its error set.
        op->isDone = true;
        op->error = s ? "the scene is already being unloaded" : "no loaded scene has that name";
        Log::Warning("UnloadSceneAsync('{}'): {}", name, op->error);
        return op;
    }
    // Blocks a second request. The scene stays usable until the next ProgressSceneOperations,
    // which is at the end of the current frame for a request made from Update.
    s->m_unloading = true;
    m_pendingUnloads.emplace_back(name, op);
    return op;
}

void World::ProgressSceneOperations() {
    // Unloads requested in an earlier frame complete now.
    std::vector<std::pair<std::string, std::shared_ptr<AsyncOperation>>> unloads;
    unloads.swap(m_pendingUnloads);
    for (auto& [name, op] : unloads) {
        // Looked up by name again, since the scene may have gone in the meantime; the operation is
        // finished either way.
        if (Scene* s = GetScene(name)) UnloadSceneNow(*s);
        op->isDone = true;
    }
    for (auto it = m_pendingLoads.begin(); it != m_pendingLoads.end();) {
        PendingLoad& load = **it;
        // A load asked for in frame 7 is built at the end of frame 8 at the earliest. Waiting for
        // zero seconds only asks whether the parse is ready, so a slow one does not hold up the
        // frame.
        if (load.requestedFrame >= m_time.frameCount ||
            load.parsed.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        BuildLoadedScene(load);
        it = m_pendingLoads.erase(it);
    }
}

void World::BuildLoadedScene(PendingLoad& load) {
    std::shared_ptr<const PrefabSource> source = load.parsed.get();
    if (!source) {
        load.op->error = load.error->empty() ? "unknown error" : *load.error;
        load.op->isDone = true;
        Log::Error("Cannot load scene '{}': {}", load.name, load.op->error);
        return;
    }
    // The old scenes go only now that the new one has parsed, so a bad file leaves them untouched.
    // This comes before the name check, which is why a replacing load can reload the scene that is
    // open.
    if (!load.additive) {
        for (Scene* other : GetScenes()) UnloadSceneNow(*other);
    }
    if (GetScene(load.name)) {
        load.op->error = "a scene with that name is already loaded";
        load.op->isDone = true;
        Log::Warning("LoadSceneAsync('{}'): {}", load.name, load.op->error);
        return;
    }
    Scene& s = CreateScene(load.name);
    {
        ActivationBatch batch(*this);
        detail::ConstructionScope construction(*this);
        SafeCall(nullptr, "building scene " + load.name, [&] { source->Build(*this, s, nullptr); });
    }
    // Set after the batch has closed, so whoever polls it finds the scene's behaviours awake, and
    // before the listener hears of it.
    load.op->isDone = true;
    if (m_sceneListener) m_sceneListener(load.name, true);
}

void World::UnloadSceneNow(Scene& scene) {
    // Copied, because the scene is freed before the listener is told its name.
    std::string name = scene.GetName();
    for (GameObject* r : scene.m_roots) MarkForDestroy(*r);
    std::vector<GameObject*> roots = scene.m_roots;
    for (GameObject* r : roots) DestroyNow(*r);
    for (auto it = m_scenes.begin(); it != m_scenes.end(); ++it) {
        if (it->get() == &scene) {
            // The active pointer must not outlive its scene; the first scene left takes over, or
            // none until GetActiveScene makes one.
            if (m_activeScene == &scene) m_activeScene = nullptr;
            m_scenes.erase(it);
            break;
        }
    }
    if (!m_activeScene && !m_scenes.empty()) m_activeScene = m_scenes.front().get();
    if (m_sceneListener) m_sceneListener(name, false);
}

// ---------------------------------------------------------------- subsystems

uint32_t World::NextSubsystemSlot() {
    // One counter serves all worlds in the process, so a number means the same in each; a world
    // that lacks some kinds has null entries in its slot table.
    static std::atomic<uint32_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void World::AddSubsystem(uint32_t slot, std::unique_ptr<Subsystem> s, int order) {
    if (slot >= m_subsystemSlots.size()) m_subsystemSlots.resize(slot + 1, nullptr);
    m_subsystemSlots[slot] = s.get();
    m_subsystemPassStale = true;
    // Keeps the subsystems sorted by order, with equals in the order they were added: with 0, 10,
    // 10, 20 present, another 10 goes in before the 20.
    auto pos = std::upper_bound(m_subsystems.begin(), m_subsystems.end(), order,
                                [](int o, const auto& entry) { return o < entry.first; });
    m_subsystems.insert(pos, {order, std::move(s)});
}

}  // namespace engine
