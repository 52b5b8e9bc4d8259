/*
 * Tests, grows and transforms axis-aligned boxes. Growing goes through the corners and back to
 * centre and extents, so a default box, a point at the origin, keeps the origin inside when it
 * grows.
 */
#include "engine/render/Bounds.h"

#include <cmath>

namespace engine {

bool Bounds::Contains(const Vector3& point) const {
    const Vector3 d = glm::abs(point - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

bool Bounds::Intersects(const Bounds& other) const {
    const Vector3 d = glm::abs(other.center - center);
    const Vector3 reach = extents + other.extents;
    return d.x <= reach.x && d.y <= reach.y && d.z <= reach.z;
}

void Bounds::Encapsulate(const Vector3& point) {
    *this = FromMinMax(glm::min(Min(), point), glm::max(Max(), point));
}

void Bounds::Encapsulate(const Bounds& other) {
    *this = FromMinMax(glm::min(Min(), other.Min()), glm::max(Max(), other.Max()));
}

Bounds Bounds::Transformed(const Matrix4& m) const {
    Bounds out;
    out.center = Vector3(m * Vector4(center, 1.0f));
    // Each world axis gathers the absolute contributions of the three local half-axes.
    for (int row = 0; row < 3; ++row) {
        float e = 0;
        // glm indexes the column first. Taking absolute values keeps extents non-negative: a
        // quarter turn about y makes extents (1, 2, 3) into (3, 2, 1).
        for (int col = 0; col < 3; ++col) e += std::fabs(m[col][row]) * extents[col];
        out.extents[row] = e;
    }
    return out;
}

}  // namespace engine
