#pragma once
/// Components attach behaviour and data to a GameObject.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include <functional>

#include "engine/core/ComponentType.h"
#include "engine/core/Object.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/Routine.h"

namespace engine {

class Behaviour;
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
    GameObject* HostObject() override { return m_gameObject; }
    /// The registered type name (content name) or, failing that, the C++ type name.
    std::string_view TypeName() const;

    /// A disabled component takes part in nothing (no callbacks, no physics).
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    template <class T>
    T* GetComponent() const;

    /// Whether this component is a T (its class or one derived from it), by type id: no run-time
    /// walk of the class hierarchy once the pair of classes has been asked about.
    template <class T>
    bool Is() const {
        if constexpr (std::is_same_v<T, Component>) {
            return true;
        } else if constexpr (std::is_same_v<T, Behaviour>) {
            return m_isBehaviour;
        } else if constexpr (std::is_final_v<T>) {
            return TypeId() == TypeIdOf<T>();
        } else {
            const ComponentTypeId target = TypeIdOf<T>();
            const int8_t known = Row().isA[target];
            if (known >= 0) return known != 0;
            return LearnIs(target, dynamic_cast<const T*>(this) != nullptr);
        }
    }
    /// This component as a T, or null. T may also be an interface a component class implements.
    template <class T>
    T* As() {
        if constexpr (std::is_base_of_v<Component, T>) {
            return Is<T>() ? static_cast<T*>(this) : nullptr;
        } else {
            return Is<T>() ? dynamic_cast<T*>(this) : nullptr;
        }
    }
    template <class T>
    const T* As() const {
        return const_cast<Component*>(this)->As<T>();
    }
    /// The id of this component's own class.
    ComponentTypeId TypeId() const {
        if (m_typeId == 0) Stamp();
        return m_typeId;
    }

    /// True once removed or destroyed (the component may linger until the frame ends).
    bool IsRemoved() const { return m_removed; }
    /// Asks the processor for the lines from this component's type and state to the end of the
    /// object, `size` bytes long (the size of its own class), or, without a size, for the line
    /// that holds its type and state and the one after it. The lines before (its handle and
    /// name) are not asked for: a pass over components rarely reads them.
    [[gnu::always_inline]] void Prefetch(std::size_t size = 0) const {
        const char* from = reinterpret_cast<const char*>(&m_gameObject);
        const char* last = size ? reinterpret_cast<const char*>(this) + size - 1 : from + 64;
        // Not a loop: a loop that only asks for lines has no effect the compiler must keep.
        __builtin_prefetch(from);
        if (from + 64 < last) __builtin_prefetch(from + 64);
        if (from + 128 < last) __builtin_prefetch(from + 128);
        __builtin_prefetch(last);
    }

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
    const detail::ComponentTypeRow& Row() const {
        if (m_typeId == 0) Stamp();
        return *m_row;
    }
    void Stamp() const;
    bool LearnIs(ComponentTypeId target, bool answer) const;

    std::string m_typeName;  // set by the content registry; empty means "use the C++ name"
    // Next to the fields of the component itself, which follow: what a pass over components
    // reads lies together.
    GameObject* m_gameObject = nullptr;
    mutable detail::ComponentTypeRow* m_row = nullptr;
    mutable ComponentTypeId m_typeId = 0;
    bool m_enabled = true;
    bool m_removed = false;
    bool m_isBehaviour = false;
};

class Collider;
struct Collision;

/// A component with the lifecycle callbacks; game code derives from it.
class Behaviour : public Component {
public:
    Behaviour() { m_isBehaviour = true; }

    /// Enabled and on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    // The three frame hooks, as a class that does not override them has them: the first call
    // notes that the hook is empty, and the world's passes leave it out from then on. (So an
    // override never calls these: it would read as empty.)
    virtual void Update() { m_emptyHooks |= kEmptyUpdate; }
    virtual void FixedUpdate() { m_emptyHooks |= kEmptyFixedUpdate; }
    virtual void LateUpdate() { m_emptyHooks |= kEmptyLateUpdate; }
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
    // The frame hooks by number (the world keeps a list of callers for each); hook k's bit in
    // m_emptyHooks is 1 << k.
    static constexpr int kHookUpdate = 0, kHookFixedUpdate = 1, kHookLateUpdate = 2, kHookCount = 3;
    static constexpr uint8_t kEmptyUpdate = 1, kEmptyFixedUpdate = 2, kEmptyLateUpdate = 4;
    uint8_t m_emptyHooks = 0;  // the frame hooks found to be the empty ones above
    size_t m_worldSlot = static_cast<size_t>(-1);
    // Where it stands in the world's list for each hook (-1: not there).
    size_t m_hookSlots[kHookCount] = {static_cast<size_t>(-1), static_cast<size_t>(-1), static_cast<size_t>(-1)};
};

}  // namespace engine
