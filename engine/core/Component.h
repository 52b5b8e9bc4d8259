#pragma once
/// Components attach behaviour and data to a GameObject.

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include <functional>

#include "engine/core/Object.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/Routine.h"

namespace engine {

class GameObject;
class Transform;
class World;

class Component : public Object {
public:
    ~Component() override;

    // Objects come from the engine's pools (see ObjectPool.h); over-aligned ones from the heap.
    static void* operator new(std::size_t size) { return detail::PoolAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { detail::PoolFree(p, size); }
    static void* operator new(std::size_t size, std::align_val_t a) { return ::operator new(size, a); }
    static void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
        ::operator delete(p, a);  // the unsized form: clang declares the sized one only on request
    }

    GameObject& gameObject() const { return *m_gameObject; }
    Transform& transform() const;
    World& GetWorld() const;
    const std::string& GetName() const override;
    /// The registered type name (content name) or, failing that, the C++ type name.
    std::string_view TypeName() const;

    /// A disabled component takes part in nothing (no callbacks, no physics).
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    template <class T>
    T* GetComponent() const;

    /// True once removed or destroyed (the component may linger until the frame ends).
    bool IsRemoved() const { return m_removed; }

protected:
    Component() = default;

    // Engine-side hooks for built-in components (physics, rendering, UI...). Game behaviours
    // use the lifecycle of Behaviour instead.
    /// After the component is attached and its fields are set, before any Awake.
    virtual void OnAttach() {}
    /// Right before the component is removed or its object destroyed.
    virtual void OnDetach() {}
    /// Whenever IsEnabled() or the object's activeInHierarchy changes.
    virtual void OnActivationChanged() {}

private:
    friend class GameObject;
    friend class World;
    friend class Behaviour;
    std::string m_typeName;  // set by the content registry; empty means "use the C++ name"
    // Next to the fields of the component itself, which follow: what a pass over components
    // reads lies together.
    GameObject* m_gameObject = nullptr;
    bool m_enabled = true;
    bool m_removed = false;
};

class Collider;
struct Collision;

/// A component with the lifecycle callbacks; game code derives from it.
class Behaviour : public Component {
public:
    /// Enabled and on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& other) { (void)other; }
    virtual void OnCollisionEnter(Collision& collision) { (void)collision; }

    /// Starts a routine owned by this behaviour; its first step runs before this returns.
    RoutineId StartCoroutine(Routine routine);
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();
    /// Calls fn after seconds of scaled game time, unless this object is destroyed first.
    void Invoke(std::function<void()> fn, float seconds);
    void CancelInvoke();

    bool HasAwoken() const { return m_awoken; }

    bool HasStarted() const { return m_started; }

private:
    friend class World;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enabledCalled = false;  // OnEnable delivered and OnDisable not yet
    size_t m_worldSlot = static_cast<size_t>(-1);
};

}  // namespace engine
