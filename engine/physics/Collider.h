#pragma once
/// Collision shapes as components, and what a collision reports.
///
/// A collider belongs to the Rigidbody on its own object or, failing that, on the nearest
/// ancestor; with none it is static. Sizes are in the object's local units and follow its lossy
/// scale; a box turns with its object. A trigger reports overlaps (OnTriggerEnter) and never
/// pushes. A disabled collider, or one on an inactive object, takes part in nothing.

#include <cstdint>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Geometry.h"

namespace engine {

class GameObject;
class PhysicsWorld;
class Rigidbody;
class Transform;

namespace content {
class TypeRegistry;
}

class Collider : public Component {
public:
    ~Collider() override;

    /// Reports overlaps instead of colliding.
    bool isTrigger = false;
    /// Offset of the shape's centre, in the object's local frame.
    Vector3 center{0.0f};

    /// The Rigidbody this collider moves with: on its object or its nearest ancestor; null if static.
    Rigidbody* GetAttachedRigidbody() const;
    const std::string& GetTag() const;
    bool CompareTag(std::string_view tag) const;
    /// The shape in world space for the object's pose right now.
    physics::ShapeGeom GetWorldShape() const;

protected:
    enum class Type : uint8_t { Sphere, Capsule, Box };
    explicit Collider(Type type) : m_type(type) {}

    void OnAttach() override;
    void OnDetach() override;

private:
    friend class PhysicsWorld;

    /// Writes the world shape for the object's matrix into out (every field), through cache.
    void ShapeFrom(const Matrix4& localToWorld, physics::ShapeGeom& out, physics::ShapeCache& cache) const;
    void MakeShape(const Matrix4& localToWorld, physics::ShapeGeom& out) const;
    /// Whether the cache was made for the turn and scale of this matrix (its first three
    /// columns) and the collider's fields as they are now.
    inline bool CacheHolds(const Matrix4& m, const physics::ShapeCache& cache) const;
    /// The same for a matrix whose turn and scale carry linearStamp (Transform::LinearStamp):
    /// the columns are compared only when the cache does not know that stamp, and learn it when
    /// they agree.
    inline bool CacheHolds(const Matrix4& m, uint64_t linearStamp, physics::ShapeCache& cache) const;
    /// The centre offset and the size fields of the shape, as numbers.
    void Params(float (&out)[6]) const;
    /// Whether p holds exactly what Params would write now (inline: the step asks it of every
    /// collider).
    inline bool ParamsMatch(const float (&p)[6]) const;
    /// Cached numbers are compared bit for bit, field by field against where they come from: no
    /// copy is made first (reading a fresh copy back in wider pieces would wait on its stores).
    static bool SameBits(float cached, float now) {
        // std::memcpy rather than std::bit_cast, which not every standard library has yet.
        uint32_t a, b;
        std::memcpy(&a, &cached, sizeof a);
        std::memcpy(&b, &now, sizeof b);
        return a == b;
    }
    /// Whether cached holds the first three columns of m, bit for bit (as they lie in memory:
    /// the first two with the bottom row between them, which an affine matrix keeps at zero).
    static inline bool SameLinear(const float (&cached)[11], const Matrix4& m);

    Type m_type;
    PhysicsWorld* m_physics = nullptr;
    Rigidbody* m_attached = nullptr;            // as resolved by the physics world
    const Transform* m_attachParent = nullptr;  // parent when resolved (a re-parent resolves again)
    bool m_attachResolved = false;
    bool m_attachOwn = false;  // the body is on this collider's own object
    bool m_listens = false;    // its object (or its body's) carries a Behaviour
    size_t m_listenSignature = SIZE_MAX;
    uint32_t m_slot = UINT32_MAX;
    uint32_t m_serial = 0;               // unique per registration; names the collider in pairs
    uint32_t m_shapeIndex = UINT32_MAX;  // index in the physics scene, or UINT32_MAX
};

class SphereCollider final : public Collider {
public:
    SphereCollider() : Collider(Type::Sphere) {}
    float radius = 0.5f;
};

class CapsuleCollider final : public Collider {
public:
    CapsuleCollider() : Collider(Type::Capsule) {}
    float radius = 0.5f;
    /// End to end, caps included.
    float height = 2.0f;
    /// Local axis the capsule runs along: 0 = X, 1 = Y (upright), 2 = Z.
    int direction = 1;
};

class BoxCollider final : public Collider {
public:
    BoxCollider() : Collider(Type::Box) {}
    Vector3 size{1.0f};
};

inline bool Collider::ParamsMatch(const float (&p)[6]) const {
    // Whole fields at a time, bit for bit (the centre and a box's size are three floats in a row).
    if (std::memcmp(&p[0], &center, sizeof center) != 0) return false;
    switch (m_type) {
        case Type::Sphere: {
            static constexpr float kNoMore[2] = {0.0f, 0.0f};
            return SameBits(p[3], static_cast<const SphereCollider*>(this)->radius) &&
                   std::memcmp(&p[4], kNoMore, sizeof kNoMore) == 0;
        }
        case Type::Capsule: {
            const auto* cap = static_cast<const CapsuleCollider*>(this);
            return SameBits(p[3], cap->radius) && SameBits(p[4], cap->height) &&
                   SameBits(p[5], static_cast<float>(cap->direction));
        }
        case Type::Box:
            return std::memcmp(&p[3], &static_cast<const BoxCollider*>(this)->size, sizeof(Vector3)) == 0;
    }
    return false;
}

inline bool Collider::SameLinear(const float (&cached)[11], const Matrix4& m) {
    return std::memcmp(cached, glm::value_ptr(m), sizeof cached) == 0;
}

inline bool Collider::CacheHolds(const Matrix4& m, const physics::ShapeCache& cache) const {
    return cache.valid && SameLinear(cache.linear, m) && ParamsMatch(cache.params);
}

inline bool Collider::CacheHolds(const Matrix4& m, uint64_t linearStamp, physics::ShapeCache& cache) const {
    if (!cache.valid) return false;
    if (cache.linearStamp != linearStamp) {
        if (!SameLinear(cache.linear, m)) return false;
        cache.linearStamp = linearStamp;
    }
    return ParamsMatch(cache.params);
}

/// What OnCollisionEnter receives: the other side of the contact. Pointers are valid during the
/// call.
struct Collision {
    /// The other collider, its object and its body (null when it is static).
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    Rigidbody* rigidbody = nullptr;
    /// The other object's tag.
    std::string tag;
    /// A point between the two surfaces.
    Vector3 point{0.0f};
    /// Unit normal from the other collider towards this one.
    Vector3 normal{0.0f, 1.0f, 0.0f};
    /// The other body's velocity minus this one's, as they were before the step.
    Vector3 relativeVelocity{0.0f};

    bool CompareTag(std::string_view t) const { return tag == t; }
};

}  // namespace engine
