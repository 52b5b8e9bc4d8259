#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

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

Rigidbody* Collider::GetAttachedRigidbody() const { return gameObject().GetComponentInParent<Rigidbody>(); }

const std::string& Collider::GetTag() const { return gameObject().GetTag(); }

bool Collider::CompareTag(std::string_view tag) const { return gameObject().CompareTag(tag); }

physics::ShapeGeom Collider::GetWorldShape() const { return ShapeFrom(transform().GetLocalToWorldMatrix()); }

physics::ShapeGeom Collider::ShapeFrom(const Matrix4& m) const {
    const Vector3 col[3] = {Vector3(m[0]), Vector3(m[1]), Vector3(m[2])};
    const Vector3 scale(glm::length(col[0]), glm::length(col[1]), glm::length(col[2]));
    const Vector3 c(m * Vector4(center, 1.0f));
    auto unitAxis = [&](int i) {
        if (scale[i] > 1e-12f) return col[i] / scale[i];
        Vector3 u(0.0f);
        u[i] = 1.0f;
        return u;
    };
    switch (m_type) {
        case Type::Sphere: {
            float r = std::fabs(static_cast<const SphereCollider*>(this)->radius);
            return physics::ShapeGeom::Sphere(c, r * std::max({scale.x, scale.y, scale.z}));
        }
        case Type::Capsule: {
            const auto* cap = static_cast<const CapsuleCollider*>(this);
            int dir = std::clamp(cap->direction, 0, 2);
            float r = std::fabs(cap->radius) * std::max(scale[(dir + 1) % 3], scale[(dir + 2) % 3]);
            float half = std::max(0.0f, 0.5f * std::fabs(cap->height) * scale[dir] - r);
            return physics::ShapeGeom::Capsule(c, unitAxis(dir) * half, r);
        }
        case Type::Box: {
            const auto* box = static_cast<const BoxCollider*>(this);
            physics::ShapeGeom g;
            g.kind = physics::ShapeKind::Box;
            g.center = c;
            for (int i = 0; i < 3; ++i) g.axis[i] = unitAxis(i);
            g.extents = 0.5f * glm::abs(box->size) * scale;
            return g;
        }
    }
    return physics::ShapeGeom::Sphere(c, 0.0f);
}

}  // namespace engine
