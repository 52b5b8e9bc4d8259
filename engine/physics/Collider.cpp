/*
 * Turns a collider's fields and its object's matrix into a world-space shape, and ties the
 * collider to the physics world while it is attached. Spheres and capsules both come out as a core
 * segment with a radius, boxes as centre, axes and half extents. MakeShape does the full work;
 * ShapeFrom goes through a cache that stays good while turn, scale and fields are the same, so an
 * object that merely moves costs an addition.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

// OnDetach clears m_physics, so a collider that was detached first is not unregistered a second
// time here.
Collider::~Collider() {
    if (m_physics) m_physics->Unregister(*this);
}

void Collider::OnAttach() {
    m_physics = &GetWorld().GetSubsystem<PhysicsWorld>();
    m_physics->Register(*this);
}

void Collider::OnDetach() {
    if (m_physics) m_physics->Unregister(*this);
    m_physics = nullptr;
}

// Looked up afresh on each call; m_attached, which the physics world resolves, is not consulted.
Rigidbody* Collider::GetAttachedRigidbody() const {
    return gameObject().GetComponentInParent<Rigidbody>();
}

const std::string& Collider::GetTag() const {
    return gameObject().GetTag();
}

bool Collider::CompareTag(std::string_view tag) const {
    return gameObject().CompareTag(tag);
}

// Bypasses the cache, so it reflects the fields and transform at the moment of the call.
physics::ShapeGeom Collider::GetWorldShape() const {
    physics::ShapeGeom g;
    MakeShape(transform().GetLocalToWorldMatrix(), g);
    return g;
}

// The layout must agree with ParamsMatch: centre in 0 to 2, sizes from 3 on. Slots a type does not
// use stay zero, which ParamsMatch checks for a sphere.
void Collider::Params(float (&out)[6]) const {
    out[0] = center.x;
    out[1] = center.y;
    out[2] = center.z;
    out[3] = out[4] = out[5] = 0.0f;
    switch (m_type) {
        case Type::Sphere:
            out[3] = static_cast<const SphereCollider*>(this)->radius;
            break;
        case Type::Capsule: {
            const auto* cap = static_cast<const CapsuleCollider*>(this);
            out[3] = cap->radius;
            out[4] = cap->height;
            out[5] = static_cast<float>(cap->direction);
            break;
        }
        case Type::Box: {
            const auto* box = static_cast<const BoxCollider*>(this);
            out[3] = box->size.x;
            out[4] = box->size.y;
            out[5] = box->size.z;
            break;
        }
    }
}

void Collider::ShapeFrom(const Matrix4& m, physics::ShapeGeom& out, physics::ShapeCache& cache) const {
    if (CacheHolds(m, cache)) {
        out = cache.geom;
        // The cached offset already includes turn and scale, so only the translation column is
        // added.
        out.center = Vector3(m[3]) + cache.offset;
        return;
    }
    MakeShape(m, out);
    std::memcpy(cache.linear, glm::value_ptr(m), sizeof cache.linear);
    // No stamp is known for this matrix here; the stamped CacheHolds compares the columns once and
    // then stores its own.
    cache.linearStamp = 0;
    Params(cache.params);
    cache.offset = out.center - Vector3(m[3]);
    cache.geom = out;
    cache.valid = true;
}

void Collider::MakeShape(const Matrix4& m, physics::ShapeGeom& out) const {
    // The columns of the matrix are the object's axes, scaled.
    const Vector3 col[3] = {Vector3(m[0]), Vector3(m[1]), Vector3(m[2])};
    out.center = center == Vector3(0.0f) ? Vector3(m[3]) : Vector3(m * Vector4(center, 1.0f));
    out.segment = Vector3(0.0f);
    out.axis[0] = Vector3(1, 0, 0);
    out.axis[1] = Vector3(0, 1, 0);
    out.axis[2] = Vector3(0, 0, 1);
    out.extents = Vector3(0.5f);
    out.radius = 0.0f;
    auto length2 = [&](int i) { return glm::dot(col[i], col[i]); };
    switch (m_type) {
        case Type::Sphere: {
            const float r = std::fabs(static_cast<const SphereCollider*>(this)->radius);
            out.kind = physics::ShapeKind::Capsule;
            // A ball cannot become an ellipsoid, so the largest axis scale wins: radius 0.5 under
            // scale (1, 3, 2) gives 1.5.
            out.radius = r * std::sqrt(std::max({length2(0), length2(1), length2(2)}));
            return;
        }
        case Type::Capsule: {
            const auto* cap = static_cast<const CapsuleCollider*>(this);
            const int dir = std::clamp(cap->direction, 0, 2);
            const float along = std::sqrt(length2(dir));
            const float across = std::sqrt(std::max(length2((dir + 1) % 3), length2((dir + 2) % 3)));
            const float r = std::fabs(cap->radius) * across;
            // Height includes the caps, so the radius comes off each half: height 2 and radius 0.5
            // leave a half core of 0.5. A capsule shorter than its two caps becomes a ball.
            const float half = std::max(0.0f, 0.5f * std::fabs(cap->height) * along - r);
            out.kind = physics::ShapeKind::Capsule;
            out.radius = r;
            if (along > 1e-12f) {
                out.segment = col[dir] * (half / along);
            } else {
                out.segment[dir] = half;
            }
            return;
        }
        case Type::Box: {
            const auto* box = static_cast<const BoxCollider*>(this);
            out.kind = physics::ShapeKind::Box;
            out.radius = 0.5f;
            for (int i = 0; i < 3; ++i) {
                const float scale = std::sqrt(length2(i));
                if (scale > 1e-12f) {
                    out.axis[i] = col[i] / scale;
                } else {
                    // An axis scaled to nothing has no direction to normalise; a unit axis stands
                    // in and the extent comes out practically zero.
                    out.axis[i] = Vector3(0.0f);
                    out.axis[i][i] = 1.0f;
                }
                out.extents[i] = 0.5f * std::fabs(box->size[i]) * scale;
            }
            return;
        }
    }
    out.kind = physics::ShapeKind::Capsule;
}

}  // namespace engine
