/*
 * Measures how far apart two shapes are, or how deep they overlap, and gives a normal and a
 * contact point. Separate picks the routine by the kinds of the pair: capsules compare their core
 * segments, a capsule and a box work in the box's local frame, and two boxes are tested along
 * separating axes. In each result a negative distance means overlap, the normal points from the
 * first shape to the second, and the point lies midway between the two surfaces.
 */
#include "engine/physics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::physics {
namespace {

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Cores that coincide give no direction, so the caller's fallback becomes the normal. With cores 3
// apart and radii of 1, the distance is 1 and the point lies 1.5 from pa.
Separation FromCores(const Vector3& pa, const Vector3& pb, float ra, float rb, const Vector3& fallback) {
    Separation s;
    Vector3 diff = pb - pa;
    float len = glm::length(diff);
    s.normal = len > 1e-6f ? diff / len : fallback;
    s.distance = len - ra - rb;
    s.point = pa + s.normal * (ra + 0.5f * s.distance);
    return s;
}

// Exact comparison on purpose of the shortcut: a box turned even slightly takes the general path.
bool AxisAligned(const ShapeGeom& box) {
    return box.axis[0] == Vector3(1, 0, 0) && box.axis[1] == Vector3(0, 1, 0) &&
           box.axis[2] == Vector3(0, 0, 1);
}

// Dot products undo the rotation only because the axes are unit length and perpendicular.
Vector3 ToLocal(const ShapeGeom& box, const Vector3& p) {
    Vector3 d = p - box.center;
    return {glm::dot(box.axis[0], d), glm::dot(box.axis[1], d), glm::dot(box.axis[2], d)};
}

Vector3 ToWorldDirection(const ShapeGeom& box, const Vector3& v) {
    return box.axis[0] * v.x + box.axis[1] * v.y + box.axis[2] * v.z;
}

/// Signed distance from a box-local point to the box surface (negative inside) and the outward
/// local normal at the nearest surface point.
float PointBox(const Vector3& q, const Vector3& e, Vector3& normal) {
    Vector3 c = glm::clamp(q, -e, e);
    Vector3 diff = q - c;
    float d2 = glm::dot(diff, diff);
    // A point outside differs from its clamped copy. On the surface or inside the difference
    // vanishes and cannot be normalised, so the nearest face decides instead.
    if (d2 > 1e-12f) {
        float d = std::sqrt(d2);
        normal = diff / d;
        return d;
    }
    // Finds the face with the least depth. For extents of 1 and q = (0.5, 0, 0) the depths are
    // 0.5, 1 and 1, so the normal is +x and the result -0.5. On a tie the earlier axis stays.
    int axis = 0;
    float best = e.x - std::fabs(q.x);
    for (int i = 1; i < 3; ++i) {
        float depth = e[i] - std::fabs(q[i]);
        if (depth < best) {
            best = depth;
            axis = i;
        }
    }
    normal = Vector3(0.0f);
    normal[axis] = q[axis] >= 0.0f ? 1.0f : -1.0f;
    return -best;
}

}  // namespace

// The core runs from center - segment to center + segment, so segment is half its length. The
// normal points from the capsule to the box.
Separation SeparateCapsuleBox(const Vector3& center, const Vector3& segment, float radius,
                              const ShapeGeom& box) {
    const Vector3& e = box.extents;
    if (segment.x == 0.0f && segment.z == 0.0f && AxisAligned(box)) {
        // An upright capsule and a level, unturned box (a member on the ground): the core's
        // point nearest the box centre, heightwise, is its closest or deepest point.
        const float h = std::fabs(segment.y);
        Vector3 q = center - box.center;
        // Brings the height as near to zero, the box centre, as the core allows: a core from 1.5
        // to 2.5 gives 1.5, one from -1 to 2 gives 0.
        q.y = std::clamp(0.0f, q.y - h, q.y + h);
        Vector3 n;
        const float d = PointBox(q, e, n);
        Separation s;
        s.distance = d - radius;
        s.normal = -n;
        // The box surface lies d back along n from the core point and the capsule's surface lies
        // radius back; their average is the midpoint.
        s.point = box.center + q - n * (0.5f * (radius + d));
        return s;
    }
    Vector3 la = ToLocal(box, center - segment);
    Vector3 lb = ToLocal(box, center + segment);
    Vector3 dir = lb - la;
    float dd = glm::dot(dir, dir);

    Vector3 bestQ = la;
    Vector3 bestN(0, 1, 0);
    float bestD = 0;
    // Keeps the candidate with the smallest signed distance, which is the closest one outside or
    // the deepest one inside. The first call must pass true, since bestD starts as a mere
    // placeholder.
    auto consider = [&](const Vector3& q, bool first) {
        Vector3 n;
        float d = PointBox(q, e, n);
        if (first || d < bestD) {
            bestD = d;
            bestN = n;
            bestQ = q;
        }
    };

    // A core without length is a ball, so one point settles it.
    if (dd < 1e-12f) {
        consider(la, true);
    } else {
        // The tolerance scales with the core's length, so the parallel test depends on the angle
        // and not on size.
        float tol = 1e-6f * std::sqrt(dd);
        int parallel = -1;
        for (int k = 0; k < 3 && parallel < 0; ++k) {
            bool others = true;
            for (int j = 0; j < 3; ++j) {
                if (j != k && std::fabs(dir[j]) > tol) others = false;
            }
            if (others) parallel = k;
        }
        if (parallel >= 0) {
            // The core runs along a box axis (an upright capsule on a level or y-turned box):
            // the point nearest the box centre along that axis is the closest or deepest one.
            Vector3 q = 0.5f * (la + lb);
            float lo = std::min(la[parallel], lb[parallel]);
            float hi = std::max(la[parallel], lb[parallel]);
            q[parallel] = std::clamp(0.0f, lo, hi);
            consider(q, true);
        } else {
            // Alternate between the nearest point of the box and of the segment; add both ends.
            float t = Clamp01(-glm::dot(la, dir) / dd);
            for (int i = 0; i < 4; ++i) {
                Vector3 c = glm::clamp(la + dir * t, -e, e);
                t = Clamp01(glm::dot(c - la, dir) / dd);
            }
            consider(la + dir * t, true);
            consider(la, false);
            consider(lb, false);
        }
    }

    Separation s;
    // Back to world space: the normal is only rotated, while the point also needs the box centre
    // added.
    Vector3 nBoxToCap = ToWorldDirection(box, bestN);
    Vector3 q = box.center + ToWorldDirection(box, bestQ);
    s.distance = bestD - radius;
    s.normal = -nBoxToCap;
    s.point = q - nBoxToCap * (0.5f * (radius + bestD));
    return s;
}

namespace {

// Half the length of the box's shadow on the axis, which must be a unit vector for the result to
// be in world units.
float BoxRadius(const ShapeGeom& b, const Vector3& axis) {
    return b.extents.x * std::fabs(glm::dot(b.axis[0], axis)) +
           b.extents.y * std::fabs(glm::dot(b.axis[1], axis)) +
           b.extents.z * std::fabs(glm::dot(b.axis[2], axis));
}

// Of the gaps along up to 15 axes, the largest is kept: if it is positive the boxes are apart,
// otherwise it is the shallowest overlap. Cubes of half extent 1 whose centres are 1.5 apart in y
// give -0.5 along y against -2 along x and z, so y wins.
Separation BoxBox(const ShapeGeom& a, const ShapeGeom& b) {
    Vector3 t = b.center - a.center;
    float best = -std::numeric_limits<float>::infinity();
    Vector3 bestN(0, 1, 0);
    auto test = [&](const Vector3& axis, float bias) {
        float proj = glm::dot(t, axis);
        float sep = std::fabs(proj) - BoxRadius(a, axis) - BoxRadius(b, axis);
        if (sep > best + bias) {
            best = sep;
            // Flipped where needed so that the normal points from a to b.
            bestN = proj >= 0.0f ? axis : -axis;
        }
    };
    for (int i = 0; i < 3; ++i) test(a.axis[i], 0.0f);
    for (int i = 0; i < 3; ++i) test(b.axis[i], 0.0f);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            Vector3 c = glm::cross(a.axis[i], b.axis[j]);
            float len = glm::length(c);
            // Nearly parallel edges give a cross product too short to normalise, and the face axes
            // already cover that case.
            if (len > 1e-4f) test(c / len, 1e-4f);  // faces win ties: they give steadier contacts
        }
    }
    Separation s;
    s.distance = best;
    s.normal = bestN;
    // A point on the contact plane, over the part of a nearest b's centre.
    Vector3 local = glm::clamp(ToLocal(a, b.center), -a.extents, a.extents);
    Vector3 p = a.center + ToWorldDirection(a, local);
    // The two facing surfaces, measured along the normal. In the example above they are at 1 and
    // 0.5, so the point is moved along the normal onto the plane at 0.75.
    float top = glm::dot(a.center, bestN) + BoxRadius(a, bestN);
    float bottom = glm::dot(b.center, bestN) - BoxRadius(b, bestN);
    s.point = p + bestN * (0.5f * (top + bottom) - glm::dot(p, bestN));
    return s;
}

}  // namespace

ShapeGeom ShapeGeom::Sphere(const Vector3& center, float radius) {
    return Capsule(center, Vector3(0.0f), radius);
}

ShapeGeom ShapeGeom::Capsule(const Vector3& center, const Vector3& segment, float radius) {
    ShapeGeom g;
    g.kind = ShapeKind::Capsule;
    g.center = center;
    g.segment = segment;
    g.radius = radius;
    return g;
}

ShapeGeom ShapeGeom::Box(const Vector3& center, const Quaternion& rotation, const Vector3& extents) {
    ShapeGeom g;
    g.kind = ShapeKind::Box;
    g.center = center;
    // Normalising first keeps the axes at unit length, which the projections rely on.
    glm::mat3 r = glm::mat3_cast(glm::normalize(rotation));
    for (int i = 0; i < 3; ++i) g.axis[i] = r[i];
    g.extents = glm::abs(extents);
    return g;
}

// Gives s along p and t along q, both in 0 to 1, for the closest pair of points. Segments without
// length are handled first, as the divisions by a and e would otherwise be by nearly zero.
void ClosestSegmentParameters(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1,
                              float& s, float& t) {
    const float eps = 1e-12f;
    Vector3 d1 = p1 - p0;
    Vector3 d2 = q1 - q0;
    Vector3 r = p0 - q0;
    float a = glm::dot(d1, d1);
    float e = glm::dot(d2, d2);
    float f = glm::dot(d2, r);
    if (a <= eps && e <= eps) {
        s = t = 0.0f;
        return;
    }
    if (a <= eps) {
        s = 0.0f;
        t = Clamp01(f / e);
        return;
    }
    float c = glm::dot(d1, r);
    if (e <= eps) {
        t = 0.0f;
        s = Clamp01(-c / a);
        return;
    }
    float b = glm::dot(d1, d2);
    float denom = a * e - b * b;
    // The determinant equals a * e times the squared sine of the angle between the segments, so
    // this relative test treats angles below about 0.001 radians as parallel whatever the lengths.
    if (denom > 1e-6f * a * e) {
        s = Clamp01((b * f - c * e) / denom);
    } else {
        // Parallel: the middle of the stretch where q projects onto p.
        float u0 = -c / a;
        float u1 = (b - c) / a;
        s = 0.5f * (Clamp01(std::min(u0, u1)) + Clamp01(std::max(u0, u1)));
    }
    t = (b * s + f) / e;
    // When t falls off an end of q, it is pinned there and s is solved again for that end, as the
    // earlier s belonged to a point outside the segment.
    if (t < 0.0f) {
        t = 0.0f;
        s = Clamp01(-c / a);
    } else if (t > 1.0f) {
        t = 1.0f;
        s = Clamp01((b - c) / a);
    }
}

Separation SeparateCapsules(const Vector3& ca, const Vector3& sa, float ra, const Vector3& cb,
                            const Vector3& sb, float rb, const Vector3& fallback) {
    Vector3 pa, pb;
    ClosestCorePoints(ca, sa, cb, sb, pa, pb);
    return FromCores(pa, pb, ra, rb, fallback);
}

// The fallback matters only between two capsules; the box routines find a normal of their own.
Separation Separate(const ShapeGeom& a, const ShapeGeom& b, const Vector3& fallback) {
    if (a.kind == ShapeKind::Capsule) {
        if (b.kind == ShapeKind::Capsule) {
            return SeparateCapsules(a.center, a.segment, a.radius, b.center, b.segment, b.radius, fallback);
        }
        return SeparateCapsuleBox(a.center, a.segment, a.radius, b);
    }
    if (b.kind == ShapeKind::Capsule) {
        // The capsule goes in first here, so the normal comes back pointing from b to a and is
        // turned round. Distance and point are the same either way.
        Separation s = SeparateCapsuleBox(b.center, b.segment, b.radius, a);
        s.normal = -s.normal;
        return s;
    }
    return BoxBox(a, b);
}

}  // namespace engine::physics
