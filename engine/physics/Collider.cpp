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
    physics::ShapeGeom g;
    MakeShape(transform().GetLocalToWorldMatrix(), g);
    return g;
}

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

namespace {
// Cached numbers are compared bit for bit, field by field against where they come from: no copy
// is made first (reading a fresh copy back in wider pieces would wait on its stores).
bool SameBits(float cached, float now) {
    // std::memcpy rather than std::bit_cast, which not every standard library has yet.
    uint32_t a, b;
    std::memcpy(&a, &cached, sizeof a);
    std::memcpy(&b, &now, sizeof b);
    return a == b;
}

bool SameLinear(const float (&cached)[9], const Matrix4& m) {
    bool same = true;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) same &= SameBits(cached[3 * c + r], m[c][r]);
    }
    return same;
}
}  // namespace

void Collider::ShapeFrom(const Matrix4& m, physics::ShapeGeom& out, physics::ShapeCache& cache) const {
    if (cache.valid && SameLinear(cache.linear, m) && ParamsMatch(cache.params)) {
        out = cache.geom;
        out.center = Vector3(m[3]) + cache.offset;
        return;
    }
    MakeShape(m, out);
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) cache.linear[3 * c + r] = m[c][r];
    }
    Params(cache.params);
    cache.offset = out.center - Vector3(m[3]);
    cache.geom = out;
    cache.valid = true;
}

bool Collider::ParamsMatch(const float (&p)[6]) const {
    if (!SameBits(p[0], center.x) || !SameBits(p[1], center.y) || !SameBits(p[2], center.z)) return false;
    switch (m_type) {
        case Type::Sphere:
            return SameBits(p[3], static_cast<const SphereCollider*>(this)->radius) && SameBits(p[4], 0.0f) &&
                   SameBits(p[5], 0.0f);
        case Type::Capsule: {
            const auto* cap = static_cast<const CapsuleCollider*>(this);
            return SameBits(p[3], cap->radius) && SameBits(p[4], cap->height) &&
                   SameBits(p[5], static_cast<float>(cap->direction));
        }
        case Type::Box: {
            const auto* box = static_cast<const BoxCollider*>(this);
            return SameBits(p[3], box->size.x) && SameBits(p[4], box->size.y) && SameBits(p[5], box->size.z);
        }
    }
    return false;
}

bool Collider::CacheHolds(const float* linear, const physics::ShapeCache& cache) const {
    return cache.valid && std::memcmp(cache.linear, linear, sizeof cache.linear) == 0 &&
           ParamsMatch(cache.params);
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
            out.radius = r * std::sqrt(std::max({length2(0), length2(1), length2(2)}));
            return;
        }
        case Type::Capsule: {
            const auto* cap = static_cast<const CapsuleCollider*>(this);
            const int dir = std::clamp(cap->direction, 0, 2);
            const float along = std::sqrt(length2(dir));
            const float across = std::sqrt(std::max(length2((dir + 1) % 3), length2((dir + 2) % 3)));
            const float r = std::fabs(cap->radius) * across;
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
