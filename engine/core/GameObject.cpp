/*
 * Carries out changes to objects and components: attaching, enabling, activating and moving in the
 * tree. Flags and links are written before the world is called, so callbacks it runs see the new
 * state. Each object caches whether it is active in the hierarchy, and a change is pushed down its
 * subtree from parent to child. For a move, OnParentChanging reads the old parent and
 * OnParentChanged the new one, so the parent link has to change between the two.
 */
#include "engine/core/GameObject.h"

#include <algorithm>
#include <cxxabi.h>
#include <typeinfo>

#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

namespace engine {

// ---- Component ----

Component::~Component() = default;

// Needs a fully constructed object: inside a base class constructor typeid(*this) names that base,
// and the id is kept from then on.
void Component::Stamp() const {
    m_typeId = detail::ComponentTypeIdOf(typeid(*this));
    m_row = &detail::RowOf(m_typeId);
}

// Is calls Row first, so m_row is set here. The row is shared, so one answer serves all components
// of this class.
bool Component::LearnIs(ComponentTypeId target, bool answer) const {
    m_row->isA[target] = answer ? 1 : 0;
    return answer;
}

Transform& Component::transform() const { return m_gameObject->transform(); }
World& Component::GetWorld() const { return m_gameObject->GetWorld(); }

const std::string& Component::GetName() const {
    static const std::string kDetached = "<detached component>";
    return m_gameObject ? m_gameObject->GetName() : kDetached;
}

// The name is worked out once and kept in m_typeName; the returned view lasts only while that
// string is unchanged.
std::string_view Component::TypeName() const {
    if (m_typeName.empty()) {
        int status = 0;
        const char* mangled = typeid(*this).name();
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        auto* self = const_cast<Component*>(this);
        self->m_typeName = (status == 0 && demangled) ? demangled : mangled;
        // The demangled buffer comes from malloc and is freed here; free accepts the null left by
        // a failed demangling.
        std::free(demangled);
    }
    return m_typeName;
}

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    if (!m_gameObject) return;
    OnActivationChanged();
    if (auto* b = As<Behaviour>()) {
        World& w = GetWorld();
        // On an inactive object, or before Awake, only the flag and the hook above take effect;
        // the world is not asked to enable or disable anything.
        if (!m_gameObject->IsActiveInHierarchy() || !b->HasAwoken()) return;
        if (enabled) {
            w.EnableBehaviour(*b);
        } else {
            w.DisableBehaviour(*b);
        }
    }
}

bool Behaviour::IsActiveAndEnabled() const {
    return IsEnabled() && !m_removed && m_gameObject && m_gameObject->IsActiveInHierarchy();
}

// These calls reach the world through m_gameObject, so the behaviour must already be attached; its
// constructor is too early.
RoutineId Behaviour::StartCoroutine(Routine routine) { return GetWorld().StartRoutine(*this, std::move(routine)); }
void Behaviour::StopCoroutine(RoutineId id) { GetWorld().StopRoutine(id); }
void Behaviour::StopAllCoroutines() { GetWorld().StopRoutines(*this); }
void Behaviour::Invoke(std::function<void()> fn, float seconds) { GetWorld().Invoke(*this, std::move(fn), seconds); }
void Behaviour::CancelInvoke() { GetWorld().CancelInvokes(*this); }

// ---- GameObject ----

GameObject::GameObject(World& world, Scene& scene, std::string name)
    : m_world(&world), m_scene(&scene), m_name(std::move(name)), m_transform(*this) {}

GameObject::~GameObject() = default;

Component* GameObject::AttachComponent(std::unique_ptr<Component> component, std::string typeName) {
    if (!component) return nullptr;
    if (m_dying) {
        Log::Error("AddComponent: '{}' is being destroyed; the {} is not added", m_name,
                   typeName.empty() ? component->TypeName() : std::string_view(typeName));
        // The refused component is destroyed on return, since this function owns it.
        return nullptr;
    }
    Component* raw = component.get();
    raw->TypeId();  // stamped once, here, rather than on the first lookup during a frame
    raw->EnsureHandle(*m_world);
    raw->m_gameObject = this;
    if (!typeName.empty()) raw->m_typeName = std::move(typeName);
    // The object owns the component before the world hears of it, so a callback that calls
    // GetComponent can find it.
    m_components.push_back(std::move(component));
    m_world->OnComponentAttached(*raw);
    return raw;
}

void GameObject::RemoveComponent(Component* component) {
    if (component && &component->gameObject() == this) m_world->Destroy(component);
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    if (m_dying) {
        // Its behaviours have been disabled for good: the flag is kept, nothing is called.
        m_activeSelf = active;
        return;
    }
    bool was = m_activeInHierarchy;
    m_activeSelf = active;
    RefreshActiveInHierarchy();
    // Activating a child under an inactive parent sets m_activeSelf, but m_activeInHierarchy stays
    // false, so the world is not called.
    if (was != m_activeInHierarchy) m_world->OnActivationChanged(*this, was);
}

// Reads the parent's cached flag, which must already be current; the recursion keeps to that by
// setting each object before its children.
void GameObject::RefreshActiveInHierarchy() {
    Transform* p = m_transform.GetParent();
    m_activeInHierarchy = m_activeSelf && (!p || p->gameObject().m_activeInHierarchy);
    for (Transform* c : m_transform.Children()) c->gameObject().RefreshActiveInHierarchy();
}

bool GameObject::MayMoveUnder(const Transform* newParent) const {
    // Tested before the null parent, so an object awaiting destruction cannot be made a root
    // either.
    if (m_destroyRequested) {
        Log::Error("SetParent: '{}' is being destroyed; it stays where it is and goes with its subtree", m_name);
        return false;
    }
    if (!newParent) return true;
    const GameObject& p = newParent->gameObject();
    if (p.m_world != m_world) {
        Log::Error("SetParent: '{}' and '{}' belong to different worlds; '{}' is not moved", m_name, p.m_name, m_name);
        return false;
    }
    if (p.m_destroyRequested) {
        Log::Error("SetParent: '{}' is being destroyed; '{}' is not moved under it", p.m_name, m_name);
        return false;
    }
    return true;
}

void GameObject::OnParentChanging(Transform* newParent) {
    (void)newParent;
    // No parent yet means the object is a root now, so it leaves the root list of its present
    // scene before m_scene can change.
    if (!m_transform.GetParent()) {
        auto& roots = m_scene->m_roots;
        auto it = std::find(roots.begin(), roots.end(), this);
        if (it != roots.end()) roots.erase(it);
    }
}

namespace {
void SetSceneRecursive(GameObject& o, Scene& s, Scene*& field) {
    (void)o;
    field = &s;
}
}  // namespace

void GameObject::OnParentChanged() {
    Transform* p = m_transform.GetParent();
    if (!p) {
        // An object that becomes a root stays in its scene and goes to the end of the root list.
        m_scene->m_roots.push_back(this);
    } else if (&p->gameObject().GetScene() != m_scene) {
        Scene& target = p->gameObject().GetScene();
        // The whole subtree takes the new parent's scene. The order of the walk does not matter,
        // as each object gets the same value.
        std::vector<Transform*> stack{&m_transform};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            SetSceneRecursive(t->gameObject(), target, t->gameObject().m_scene);
            for (Transform* c : t->Children()) stack.push_back(c);
        }
    }
    bool was = m_activeInHierarchy;
    RefreshActiveInHierarchy();
    if (was != m_activeInHierarchy) m_world->OnActivationChanged(*this, was);
}

// Gives -1 for an object that has a parent. Indexes shift as roots leave: with A, B, C, moving B
// under A takes C from 2 to 1.
int GameObject::GetSceneRootIndex() const {
    const auto& roots = m_scene->m_roots;
    auto it = std::find(roots.begin(), roots.end(), this);
    return it == roots.end() ? -1 : static_cast<int>(it - roots.begin());
}

// ---- Prefab ----

namespace {
class FunctionPrefab final : public PrefabSource {
public:
    FunctionPrefab(std::string name, std::function<GameObject*(World&, Scene&, Transform*)> build)
        : m_name(std::move(name)), m_build(std::move(build)) {}
    const std::string& GetName() const override { return m_name; }
    GameObject* Build(World& world, Scene& scene, Transform* parent) const override {
        // An empty function makes this call throw std::bad_function_call.
        return m_build(world, scene, parent);
    }

private:
    std::string m_name;
    std::function<GameObject*(World&, Scene&, Transform*)> m_build;
};
}  // namespace

Prefab Prefab::FromFunction(std::string name, std::function<GameObject*(World&, Scene&, Transform*)> build) {
    return Prefab(std::make_shared<FunctionPrefab>(std::move(name), std::move(build)));
}

const std::string& Prefab::GetName() const {
    // Static, so the returned reference stays valid when the prefab has no source.
    static const std::string kNone = "<none>";
    return m_source ? m_source->GetName() : kNone;
}

}  // namespace engine
