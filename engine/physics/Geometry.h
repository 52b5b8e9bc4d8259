#pragma once
/// World-space collision shapes and the closest-feature tests between them.
///
/// Two kinds cover every collider: a capsule (a segment with a radius; a sphere is a capsule
/// whose segment has zero length) and an oriented box. All tests are closed-form or a few fixed
/// iterations, allocate nothing and give the same answer for the same input.

#include <cstdint>

// The physics step's four-wide paths, unless the build asks for the plain loops everywhere
// (CMake option CELLSTORM_PHYSICS_SCALAR; the results are the same bit for bit).
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(CELLSTORM_PHYSICS_SCALAR)
#define CELLSTORM_PHYSICS_SIMD 1
#include <emmintrin.h>
#else
#define CELLSTORM_PHYSICS_SIMD 0
#endif

#include "engine/core/Math.h"

namespace engine::physics {

enum class ShapeKind : uint8_t { Capsule, Box };

struct Aabb {
    Vector3 min{0.0f};
    Vector3 max{0.0f};
};

inline bool Overlaps(const Aabb& a, const Aabb& b) {
    // Non-short-circuit on purpose: one well-predicted result instead of six branches.
    return (a.min.x <= b.max.x) & (b.min.x <= a.max.x) & (a.min.y <= b.max.y) & (b.min.y <= a.max.y) &
           (a.min.z <= b.max.z) & (b.min.z <= a.max.z);
}

/// Overlaps() as two vector compares where SSE is there (compilers turn the scalar version into
/// branches), the same answer for every input, NaN included. For loops where the answer only
/// picks a count or a slot.
inline bool OverlapsNoBranch(const Aabb& a, const Aabb& b) {
    static_assert(sizeof(Aabb) == 6 * sizeof(float));
#if CELLSTORM_PHYSICS_SIMD
    const float* fa = &a.min.x;
    const float* fb = &b.min.x;
    // Lanes x, y, z of the minima, and of the maxima (the fourth lane is a copy, compared too).
    const __m128 aLo = _mm_loadu_ps(fa), bLo = _mm_loadu_ps(fb);
    const __m128 aHi = _mm_shuffle_ps(_mm_loadu_ps(fa + 2), _mm_loadu_ps(fa + 2), _MM_SHUFFLE(1, 3, 2, 1));
    const __m128 bHi = _mm_shuffle_ps(_mm_loadu_ps(fb + 2), _mm_loadu_ps(fb + 2), _MM_SHUFFLE(1, 3, 2, 1));
    const __m128 ok = _mm_and_ps(_mm_cmple_ps(aLo, bHi), _mm_cmple_ps(bLo, aHi));
    return (_mm_movemask_ps(ok) & 7) == 7;
#else
    return Overlaps(a, b);
#endif
}

struct ShapeGeom {
    ShapeKind kind = ShapeKind::Capsule;
    Vector3 center{0.0f};
    /// Capsule: the core segment runs from center - segment to center + segment.
    Vector3 segment{0.0f};
    /// Capsule: distance from the segment to the surface.
    float radius = 0.5f;
    /// Box: unit axes (the columns of its rotation) and half extents along them.
    Vector3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector3 extents{0.5f};

    static ShapeGeom Sphere(const Vector3& center, float radius);
    static ShapeGeom Capsule(const Vector3& center, const Vector3& segment, float radius);
    static ShapeGeom Box(const Vector3& center, const Quaternion& rotation, const Vector3& extents);

    /// A copy moved by delta.
    ShapeGeom Moved(const Vector3& delta) const {
        ShapeGeom g = *this;
        g.center += delta;
        return g;
    }
};

/// The last world shape made for a collider, for the matrix part that turns and scales and the
/// fields it was made from: while they stay the same (a member only moves) the shape is the
/// cached one, moved to the new position. What a step reads of a cache that holds (whether it
/// holds, and the offset) lies in its first line; the columns and the shape follow.
struct alignas(64) ShapeCache {
    bool valid = false;
    uint32_t matrixVersion = 0;  // of the object's world matrix when the cache was last checked
    uint64_t linearStamp = 0;    // a Transform::LinearStamp known to name the bits of linear, or 0
    float params[6] = {};
    Vector3 offset{0.0f};  // of the shape's centre from the object's position
    float linear[11] = {};  // the object's matrix as it lies in memory, up to its third column
    ShapeGeom geom;
};

inline Aabb Bounds(const ShapeGeom& shape) {
    Vector3 half;
    if (shape.kind == ShapeKind::Capsule) {
        half = glm::abs(shape.segment) + Vector3(shape.radius);
    } else {
        half = glm::abs(shape.axis[0]) * shape.extents.x + glm::abs(shape.axis[1]) * shape.extents.y +
               glm::abs(shape.axis[2]) * shape.extents.z;
    }
    return {shape.center - half, shape.center + half};
}

/// How far apart two shapes are along the direction that separates them best.
struct Separation {
    /// Gap between the surfaces; negative when they overlap (then the depth to push apart).
    float distance = 0;
    /// Unit direction from a towards b.
    Vector3 normal{0, 1, 0};
    /// A point between the two surfaces.
    Vector3 point{0.0f};
};

/// Closest features of a and b. `fallback` is the normal used when the shapes' cores coincide
/// (two spheres at the same centre), so that such pairs still come apart in a fixed direction.
Separation Separate(const ShapeGeom& a, const ShapeGeom& b, const Vector3& fallback = {1, 0, 0});

/// Parameters s on [p0, p1] and t on [q0, q1] of the closest points of two segments. Parallel
/// overlapping segments give the middle of their common stretch.
void ClosestSegmentParameters(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1,
                              float& s, float& t);

/// Closest points of two capsule cores (centre and half segment each).
inline void ClosestCorePoints(const Vector3& ca, const Vector3& sa, const Vector3& cb, const Vector3& sb,
                              Vector3& pa, Vector3& pb) {
    pa = ca;
    pb = cb;
    if (sa.x == 0.0f && sa.z == 0.0f && sb.x == 0.0f && sb.z == 0.0f) {
        // Two upright cores: the closest points are level wherever their heights overlap, so
        // members side by side push each other straight sideways.
        const float ha = sa.y < 0.0f ? -sa.y : sa.y;
        const float hb = sb.y < 0.0f ? -sb.y : sb.y;
        const float a0 = ca.y - ha, a1 = ca.y + ha;
        const float b0 = cb.y - hb, b1 = cb.y + hb;
        if (a1 < b0) {
            pa.y = a1;
            pb.y = b0;
        } else if (b1 < a0) {
            pa.y = a0;
            pb.y = b1;
        } else {
            const float y = 0.5f * ((a0 > b0 ? a0 : b0) + (a1 < b1 ? a1 : b1));
            pa.y = y;
            pb.y = y;
        }
        return;
    }
    const Vector3 a0 = ca - sa, b0 = cb - sb;
    float s = 0, t = 0;
    ClosestSegmentParameters(a0, ca + sa, b0, cb + sb, s, t);
    pa = a0 + 2.0f * sa * s;
    pb = b0 + 2.0f * sb * t;
}

/// Separate() for two capsules given by centre, half segment and radius.
Separation SeparateCapsules(const Vector3& centerA, const Vector3& segmentA, float radiusA,
                            const Vector3& centerB, const Vector3& segmentB, float radiusB,
                            const Vector3& fallback = {1, 0, 0});

/// Separate() for a capsule given by centre, half segment and radius against a box.
Separation SeparateCapsuleBox(const Vector3& center, const Vector3& segment, float radius,
                              const ShapeGeom& box);

/// True when the shapes touch or overlap.
inline bool Intersects(const ShapeGeom& a, const ShapeGeom& b) {
    return Separate(a, b).distance <= 0.0f;
}

}  // namespace engine::physics
