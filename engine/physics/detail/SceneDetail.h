#pragma once
/// What the parts of the physics step share (engine/physics/PhysicsScene.h describes the step;
/// the parts are engine/physics/detail/PairList.cpp, Contacts.cpp and Solver.cpp).
///
/// CELLSTORM_PHYSICS_SIMD (engine/physics/Geometry.h) says whether the step's four-wide paths
/// are compiled; a build with the CMake option CELLSTORM_PHYSICS_SCALAR takes the plain loops
/// instead, which give the same results bit for bit (scripts/test-physics-scalar.sh keeps them
/// tested).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/physics/Geometry.h"

namespace engine::physics::detail {

inline constexpr uint8_t kItemTrigger = 1;
inline constexpr uint8_t kItemListens = 2;
inline constexpr uint8_t kItemKinematic = 4;
inline constexpr uint8_t kItemBox = 8;
inline constexpr uint8_t kItemUpright = 16;  // a sphere or a capsule standing straight up
inline constexpr uint8_t kItemDead = 32;  // a hole: the place of a shape lost since the items were laid out

inline Aabb Expand(const Aabb& b, float by) {
    return {b.min - Vector3(by), b.max + Vector3(by)};
}

#if CELLSTORM_PHYSICS_SIMD
/// A vector's three floats in lanes 0-2 (lane 3 zero), reading nothing past them.
inline __m128 Load3(const Vector3& v) {
    // (A vector's floats are only 4-byte aligned: no load that claims a double's alignment.)
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x)), _mm_load_ss(&v.z));
}

/// Lanes 0-2 into a vector, writing nothing past it.
inline void Store3(Vector3& v, __m128 x) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), x);
    _mm_store_ss(&v.z, _mm_movehl_ps(x, x));
}

/// (x + y) + z of lanes 0-2, in lane 0: the order a dot product of three vectors adds in.
inline __m128 Sum3(__m128 v) {
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    return _mm_add_ss(_mm_add_ss(v, y), _mm_movehl_ps(v, v));
}

/// True when two of the four lanes (a, b: each lane's two bodies) name the same body.
inline bool LanesShareBody(__m128i va, __m128i vb) {
    const __m128i a1 = _mm_shuffle_epi32(va, _MM_SHUFFLE(0, 3, 2, 1));
    const __m128i a2 = _mm_shuffle_epi32(va, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i b1 = _mm_shuffle_epi32(vb, _MM_SHUFFLE(0, 3, 2, 1));
    const __m128i b2 = _mm_shuffle_epi32(vb, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i b3 = _mm_shuffle_epi32(vb, _MM_SHUFFLE(2, 1, 0, 3));
    __m128i eq = _mm_or_si128(_mm_cmpeq_epi32(va, a1), _mm_cmpeq_epi32(va, a2));
    eq = _mm_or_si128(eq, _mm_or_si128(_mm_cmpeq_epi32(vb, b1), _mm_cmpeq_epi32(vb, b2)));
    eq = _mm_or_si128(eq, _mm_or_si128(_mm_cmpeq_epi32(va, vb), _mm_cmpeq_epi32(va, b1)));
    eq = _mm_or_si128(eq, _mm_or_si128(_mm_cmpeq_epi32(va, b2), _mm_cmpeq_epi32(va, b3)));
    return _mm_movemask_epi8(eq) != 0;
}
#endif

/// True when two of the four lanes name the same body.
inline bool LanesShareBody(const uint32_t (&a)[4], const uint32_t (&b)[4]) {
#if CELLSTORM_PHYSICS_SIMD
    // Put together lane by lane: the lanes are usually stored just before, one at a time, and a
    // four-wide load of them would wait until every store has gone out.
    auto gather = [](const uint32_t(&v)[4]) {
        const __m128i v01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(v[0])),
                                               _mm_cvtsi32_si128(static_cast<int>(v[1])));
        const __m128i v23 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(v[2])),
                                               _mm_cvtsi32_si128(static_cast<int>(v[3])));
        return _mm_unpacklo_epi64(v01, v23);
    };
    return LanesShareBody(gather(a), gather(b));
#else
    for (int l = 0; l < 4; ++l) {
        if (a[l] == b[l]) return true;
        for (int m = l + 1; m < 4; ++m) {
            if (a[l] == a[m] || a[l] == b[m] || b[l] == a[m] || b[l] == b[m]) return true;
        }
    }
    return false;
#endif
}

/// Calls fn(i) for every i below count, in strides of eight: 0, 8, 16, ..., then 1, 9, ...
/// Neighbouring contacts in a list made in order of the first shape share a body; going through
/// them one after the other, each update would wait on the one before. In strides, consecutive
/// updates are independent and overlap.
template <class F>
inline void InStrides(size_t count, F&& fn) {
    constexpr size_t kStride = 8;
    for (size_t j = 0; j < kStride; ++j) {
        for (size_t i = j; i < count; i += kStride) fn(i);
    }
}

/// True when inner lies within outer (NaN anywhere: false). Asked for every item every step.
inline bool Contains(const Aabb& outer, const Aabb& inner) {
#if CELLSTORM_PHYSICS_SIMD
    // Two loads cover each box's six floats: (min.x, min.y, min.z, max.x) and (min.z, max.x,
    // max.y, max.z). Lanes 0-2 of the first compare the minima, lanes 1-3 of the second the maxima.
    const float* o = &outer.min.x;
    const float* i = &inner.min.x;
    const int lo = _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(i), _mm_loadu_ps(o)));
    const int hi = _mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(i + 2), _mm_loadu_ps(o + 2)));
    return ((lo | 8) & (hi | 1)) == 15;
#else
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.min.z >= outer.min.z &&
           inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
#endif
}

inline bool SameBounds(const Aabb& a, const Aabb& b) {
    return std::memcmp(&a, &b, sizeof(Aabb)) == 0;
}

/// The same shape to the bit (the bytes after the kind hold nothing but floats).
inline bool SameGeom(const ShapeGeom& a, const ShapeGeom& b) {
    constexpr size_t from = offsetof(ShapeGeom, center);
    const char* pa = reinterpret_cast<const char*>(&a) + from;
    const char* pb = reinterpret_cast<const char*>(&b) + from;
#if CELLSTORM_PHYSICS_SIMD
    // Asked of every static shape every step: five sixteen-byte compares (the last overlapping
    // the one before) in place of a call.
    static_assert(sizeof(ShapeGeom) - from > 64 && sizeof(ShapeGeom) - from <= 80);
    auto same16 = [&](size_t at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + at)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + at)));
    };
    constexpr size_t last = sizeof(ShapeGeom) - from - 16;
    const __m128i eq = _mm_and_si128(_mm_and_si128(_mm_and_si128(same16(0), same16(16)), _mm_and_si128(same16(32), same16(48))),
                                     same16(last));
    return a.kind == b.kind && _mm_movemask_epi8(eq) == 0xFFFF;
#else
    return a.kind == b.kind && std::memcmp(pa, pb, sizeof(ShapeGeom) - from) == 0;
#endif
}

}  // namespace engine::physics::detail
