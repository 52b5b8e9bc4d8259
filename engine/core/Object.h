#pragma once
/// Base of every scene object and component, and the typed weak handle `Ref<T>` to them.
///
/// Every world keeps its own handle table. An Object takes a slot in the table of the world it is
/// made for (an index plus a generation), and its id names that world too, so a handle of one world
/// never finds an object of another, and a handle whose world is gone reads as null. Once the
/// target is destroyed the slot's generation moves on and the handle reads as null. Raw pointers to
/// scene objects are only valid within the current frame.
///
/// An object gets its slot when it is made inside its world's construction (CreateGameObject,
/// AddComponent, a template or scene being built, a material made by the world's library); a
/// component made on its own gets one when it is attached. Main-thread only, like the objects.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class GameObject;
class World;

/// Index plus generation of a live Object in the table of its world; the zero id never resolves.
struct ObjectId {
    uint32_t index = 0;
    uint32_t generation = 0;
    /// The world: its place in the list of live worlds (low 16 bits) and that place's generation.
    uint32_t world = 0;
    friend constexpr bool operator==(ObjectId, ObjectId) = default;
};

/// Thrown when code dereferences a Ref whose target is gone; contained like any callback fault.
class MissingReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    /// This object's handle id (stable from the time it has one; zero for a component that was
    /// made outside any world and is not attached yet).
    ObjectId GetId() const { return m_id; }
    /// True once destruction has been requested (the object may still exist until the frame ends).
    bool IsDestroyRequested() const { return m_destroyRequested; }

    /// Name used in logs: the object's own name, or its owner's for a component.
    virtual const std::string& GetName() const = 0;
    /// The scene object this object is or sits on: itself for a game object, its owner for an
    /// attached component, null for anything else (a material) and for a detached component.
    virtual GameObject* HostObject() { return nullptr; }

protected:
    Object();

private:
    friend class World;
    friend class GameObject;
    /// Takes a slot in world's table if it has none yet.
    void EnsureHandle(World& world);
    ObjectId m_id;
    bool m_destroyRequested = false;
};

namespace detail {

/// A world's table of handles (kept by the world; see World::m_handles).
class HandleTable;

/// Owns a world's handle table and its place in the list of live worlds.
class WorldHandles {
public:
    WorldHandles();
    ~WorldHandles();
    WorldHandles(const WorldHandles&) = delete;
    WorldHandles& operator=(const WorldHandles&) = delete;
    HandleTable& Table() const { return *m_table; }

private:
    HandleTable* m_table;
};

/// While alive, Objects made on this thread take their slots in this world's table.
class ConstructionScope {
public:
    explicit ConstructionScope(World& world);
    ~ConstructionScope();
    ConstructionScope(const ConstructionScope&) = delete;
    ConstructionScope& operator=(const ConstructionScope&) = delete;

private:
    World* m_previous;
};

/// One handle of a world's table: the object in it and the generation a live id must carry.
struct HandleSlot {
    Object* object = nullptr;
    uint32_t generation = 1;
};

/// What resolving an id needs of one place in the list of live worlds: the slots of its table
/// (none while the place is empty) and the place's generation. Kept up to date by the tables, so
/// a handle is resolved in a few loads and compares, inline, on every frame's hot paths.
struct WorldView {
    const HandleSlot* slots = nullptr;
    uint32_t count = 0;
    uint32_t generation = 0;
};
extern const WorldView* g_worldViews;  // one per place; place 0 (no world) is empty
extern uint32_t g_worldViewCount;

/// The live Object behind an id, or null if it was destroyed, never existed or its world is gone.
inline Object* ResolveObject(ObjectId id) {
    const uint32_t place = id.world & 0xFFFF;
    if (place >= g_worldViewCount) return nullptr;
    const WorldView& w = g_worldViews[place];
    // Slot 0 holds no object, so the zero id (and a table that is gone, with no slots) is null.
    if (w.generation != (id.world >> 16) || id.index >= w.count) return nullptr;
    const HandleSlot& s = w.slots[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}
/// Number of live Objects in the process, in every world (for leak checks in tests and benchmarks).
size_t LiveObjectCount();
}  // namespace detail

/// Weak handle to an Object of type T. Reads as null once the target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {  // NOLINT: implicit on purpose, like assigning a reference in an editor
        if (target) m_id = static_cast<const Object*>(target)->GetId();
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    /// The target, or null when unset or destroyed.
    T* Get() const {
        Object* o = detail::ResolveObject(m_id);
        return o ? static_cast<T*>(o) : nullptr;
    }
    /// The target; throws MissingReferenceError when it is gone.
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsSet() const { return m_id.index != 0; }
    ObjectId GetId() const { return m_id; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    T* Checked() const {
        T* t = Get();
        if (!t) throw MissingReferenceError(std::string("missing reference to a ") + TypeLabel());
        return t;
    }
    static const char* TypeLabel() { return "scene object or component that was destroyed or never set"; }
    ObjectId m_id;
};

}  // namespace engine
