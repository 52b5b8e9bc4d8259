#pragma once
/// A node of the scene tree: name, tag, active flag, transform and components.

#include <memory>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/Transform.h"

namespace engine {

class Scene;
class World;
class PrefabSource;

class GameObject final : public Object {
public:
    ~GameObject() override;

    // Objects come from the engine's pools (see ObjectPool.h); over-aligned ones from the heap.
    static void* operator new(std::size_t size) { return detail::PoolAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { detail::PoolFree(p, size); }
    static void* operator new(std::size_t size, std::align_val_t a) { return ::operator new(size, a); }
    static void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
        ::operator delete(p, a);  // the unsized form: clang declares the sized one only on request
    }

    const std::string& GetName() const override { return m_name; }
    GameObject* HostObject() override { return this; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& GetTag() const { return m_tag; }
    void SetTag(std::string tag) { m_tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return m_tag == tag; }

    bool IsActiveSelf() const { return m_activeSelf; }
    /// Active itself and every ancestor active.
    bool IsActiveInHierarchy() const { return m_activeInHierarchy; }
    /// Activating runs Awake (first time) and OnEnable of the behaviours that become active;
    /// deactivating runs OnDisable.
    void SetActive(bool active);

    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }
    Scene& GetScene() const { return *m_scene; }
    World& GetWorld() const { return *m_world; }

    /// Adds a component of type T. On an active object outside a load, its Awake and OnEnable
    /// run before this returns.
    /// On an object that is being destroyed (inside its own OnDisable or OnDestroy) nothing is
    /// added: the refusal is logged and the result is null.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        std::unique_ptr<T> component;
        {
            detail::ConstructionScope construction(*m_world);
            component = std::make_unique<T>(std::forward<Args>(args)...);
        }
        return static_cast<T*>(AttachComponent(std::move(component)));
    }
    /// Adds an already constructed component (used by content loading); null if refused.
    Component* AttachComponent(std::unique_ptr<Component> component, std::string typeName = {});
    /// Changes whenever a component is added to or removed from this object. The value comes from
    /// one counter of the world, so a change of either of two objects raises the larger of their
    /// two versions: a cache over a pair of objects can keep that maximum.
    uint64_t ComponentsVersion() const { return m_componentsVersion; }
    /// True from the start of this object's destruction (its OnDisable and OnDestroy) until it is
    /// gone; the scene tree around it no longer changes.
    bool IsBeingDestroyed() const { return m_dying; }

    /// First component of type T (or derived from it) on this object.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : m_components) {
            if (c->m_removed) continue;
            if (T* t = c->template As<T>()) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : m_components) {
            if (c->m_removed) continue;
            if (T* t = c->template As<T>()) out.push_back(t);
        }
        return out;
    }
    /// This object first, then its descendants depth first; inactive objects only if asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !m_activeInHierarchy) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* c : m_transform.Children()) {
            if (T* t = c->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !m_activeInHierarchy) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* c : m_transform.Children())
            c->gameObject().GetComponentsInChildren(out, includeInactive);
    }
    /// This object first, then its ancestors.
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &m_transform; t; t = t->GetParent()) {
            if (T* found = t->gameObject().GetComponent<T>()) return found;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }

    /// What a pass over many objects can ask the processor for ahead of an object's turn, in the
    /// order the parts are found one through the other: the object itself (its flags, its
    /// transform, where its list of components lies), the list, and the part of each component
    /// that GetComponent reads (its type and state) with the first fields of its own class, for
    /// the first two components.
    /// Asking for a part reads the one before it, so each is best asked for a few objects after
    /// the one before.
    /// (Always inline: out of line, a function that only asks for lines has no effect the
    /// compiler must keep, and its calls are dropped.) The object's name and tag are not asked
    /// for.
    enum class Ahead { Object, ComponentList, Components };
    [[gnu::always_inline]] void Prefetch(Ahead part) const {
        switch (part) {
            case Ahead::Object: {
                const char* from = reinterpret_cast<const char*>(&m_activeSelf);
                const char* to = reinterpret_cast<const char*>(&m_components + 1);
                for (const char* p = from; p < to; p += 64) __builtin_prefetch(p);
                __builtin_prefetch(to - 1);
                break;
            }
            case Ahead::ComponentList:
                if (!m_components.empty()) __builtin_prefetch(m_components.data());
                break;
            case Ahead::Components: {
                // The first two, where a body and its collider sit on an object built with them
                // (not a loop: a loop that only asks for lines has no effect to keep either).
                const size_t n = m_components.size();
                if (n > 0) m_components[0]->Prefetch();
                if (n > 1) m_components[1]->Prefetch();
                break;
            }
        }
    }

    /// Removes a component at the end of the frame (OnDisable/OnDestroy/OnDetach first).
    void RemoveComponent(Component* component);

    /// The template this object was built from, if any (Instantiate can copy such an object).
    const std::shared_ptr<const PrefabSource>& GetOrigin() const { return m_origin; }
    void SetOrigin(std::shared_ptr<const PrefabSource> origin) { m_origin = std::move(origin); }

private:
    friend class World;
    friend class Transform;
    friend class Scene;
    GameObject(World& world, Scene& scene, std::string name);

    /// False, with the reason logged, when this object may not be moved under newParent: either
    /// of them is going to be destroyed at the end of the frame, or they live in different worlds.
    bool MayMoveUnder(const Transform* newParent) const;
    void OnParentChanging(Transform* newParent);
    void OnParentChanged();
    int GetSceneRootIndex() const;
    void RefreshActiveInHierarchy();

    World* m_world;
    Scene* m_scene;
    std::string m_name;
    std::string m_tag = "Untagged";
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    Transform m_transform;
    std::vector<std::unique_ptr<Component>> m_components;
    std::shared_ptr<const PrefabSource> m_origin;
    size_t m_worldIndex = 0;
    uint64_t m_componentsVersion = 0;
    bool m_dying = false;
};

template <class T>
T* Component::GetComponent() const {
    return m_gameObject->GetComponent<T>();
}

}  // namespace engine
