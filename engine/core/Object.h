#pragma once
/// Base of every scene object and component, and the typed weak handle `Ref<T>` to them.
///
/// Every Object owns a slot in a process-wide handle table: an index plus a generation. A `Ref`
/// stores that pair, so once the target is destroyed the generation moves on and the handle reads
/// as null. Raw pointers to scene objects are only valid within the current frame.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class World;

/// Index plus generation of a live Object; the zero id never resolves.
struct ObjectId {
    uint32_t index = 0;
    uint32_t generation = 0;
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

    /// This object's handle id (stable for its whole life).
    ObjectId GetId() const { return m_id; }
    /// True once destruction has been requested (the object may still exist until the frame ends).
    bool IsDestroyRequested() const { return m_destroyRequested; }

    /// Name used in logs: the object's own name, or its owner's for a component.
    virtual const std::string& GetName() const = 0;

protected:
    Object();

private:
    friend class World;
    friend class GameObject;
    ObjectId m_id;
    bool m_destroyRequested = false;
};

namespace detail {
/// The live Object behind an id, or null if it was destroyed (or never existed).
Object* ResolveObject(ObjectId id);
/// Number of live Objects in the process (for leak checks in tests and benchmarks).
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
