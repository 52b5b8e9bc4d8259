#pragma once
/// An axis-aligned box: centre and extents (half the size on each axis).

#include "engine/core/Math.h"

namespace engine {

struct Bounds {
    Vector3 center{0.0f};
    /// Half the size on each axis (never negative).
    Vector3 extents{0.0f};

    Bounds() = default;
    /// From a centre and a full size.
    Bounds(const Vector3& boxCenter, const Vector3& size)
        : center(boxCenter), extents(glm::abs(size) * 0.5f) {}
    static Bounds FromMinMax(const Vector3& min, const Vector3& max) {
        return Bounds((min + max) * 0.5f, max - min);
    }

    Vector3 Size() const { return extents * 2.0f; }
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }

    /// Inside or on the surface.
    bool Contains(const Vector3& point) const;
    /// Overlapping or touching.
    bool Intersects(const Bounds& other) const;
    /// Grows to include the point or the other box.
    void Encapsulate(const Vector3& point);
    void Encapsulate(const Bounds& other);
    /// Grows the size by amount on every axis.
    void Expand(float amount) { extents += Vector3(amount * 0.5f); }
    /// The box around this box after transforming it by matrix (rotation, scale, translation).
    Bounds Transformed(const Matrix4& matrix) const;

    friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace engine
