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

Rigidbody* Collider::GetAttachedRigidbody() const {
    return gameObject().GetComponentInParent<Rigidbody>();
}

const std::string& Collider::GetTag() const {
    return gameObject().GetTag();
}

bool Collider::CompareTag(std::string_view tag) const {
    return gameObject().CompareTag(tag);
}

physics::ShapeGeom Collider::GetWorldShape() const {
    return ShapeFrom(transform().GetLocalToWorldMatrix());
}

physics::ShapeGeom Collider::ShapeFrom(const Matrix4& m) const {
    // The columns of the matrix are the object's axes, scaled.
    const Vector3 col[3] = {Vector3(m[0]), Vector3(m[1]), Vector3(m[2])};
    const Vector3 c = center == Vector3(0.0f) ? Vector3(m[3]) : Vector3(m * Vector4(center, 1.0f));
    auto length2 = [&](int i) { return glm::dot(col[i], col[i]); };
    switch (m_type) {
        case Type::Sphere: {
            float r = std::fabs(static_cast<const SphereCollider*>(this)->radius);
            return physics::ShapeGeom::Sphere(c,
                                              r * std::sqrt(std::max({length2(0), length2(1), length2(2)})));
        }
        case Type::Capsule: {
            const auto* cap = static_cast<const CapsuleCollider*>(this);
            const int dir = std::clamp(cap->direction, 0, 2);
            const float along = std::sqrt(length2(dir));
            const float across = std::sqrt(std::max(length2((dir + 1) % 3), length2((dir + 2) % 3)));
            const float r = std::fabs(cap->radius) * across;
            const float half = std::max(0.0f, 0.5f * std::fabs(cap->height) * along - r);
            Vector3 segment(0.0f);
            if (along > 1e-12f) {
                segment = col[dir] * (half / along);
            } else {
                segment[dir] = half;
            }
            return physics::ShapeGeom::Capsule(c, segment, r);
        }
        case Type::Box: {
            const auto* box = static_cast<const BoxCollider*>(this);
            physics::ShapeGeom g;
            g.kind = physics::ShapeKind::Box;
            g.center = c;
            for (int i = 0; i < 3; ++i) {
                const float scale = std::sqrt(length2(i));
                if (scale > 1e-12f) {
                    g.axis[i] = col[i] / scale;
                } else {
                    g.axis[i] = Vector3(0.0f);
                    g.axis[i][i] = 1.0f;
                }
                g.extents[i] = 0.5f * std::fabs(box->size[i]) * scale;
            }
            return g;
        }
    }
    return physics::ShapeGeom::Sphere(c, 0.0f);
}

}  // namespace engine
