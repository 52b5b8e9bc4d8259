/*
 * Builds rotations from Euler angles or a look direction, blends them, and reads angles back out.
 * ToEuler's matrix picks and signs depend on the multiplication order in EulerY, so the two must
 * change together.
 */
#include "engine/core/Math.h"

#include <glm/gtc/matrix_transform.hpp>

#include <limits>

namespace engine::math {

// Rotations about one axis each (glm::angleAxis, with the portable sine and cosine).
EulerXZ EulerTurnsXZ(float xDegrees, float zDegrees) {
    const float rx = xDegrees * kDegToRad, rz = zDegrees * kDegToRad;
    return {Quaternion(Cos(rx * 0.5f), Sin(rx * 0.5f), 0, 0), Quaternion(Cos(rz * 0.5f), 0, 0, Sin(rz * 0.5f))};
}

Quaternion EulerY(float yDegrees, const EulerXZ& turns) {
    const float ry = yDegrees * kDegToRad;
    const Quaternion qy(Cos(ry * 0.5f), 0, Sin(ry * 0.5f), 0);
    // The rightmost factor turns a vector first: z, then x, then y.
    return glm::normalize(qy * turns.x * turns.z);
}

Quaternion Euler(const Vector3& degrees) { return EulerY(degrees.y, EulerTurnsXZ(degrees.x, degrees.z)); }

namespace {
float Wrap360(float deg) {
    float w = std::fmod(deg, 360.0f);
    if (w < 0) w += 360.0f;
    // Without this, -0.0001 would come back as 359.9999 instead of 0.
    if (w >= 359.9995f) w = 0.0f;
    return w;
}
}  // namespace

Vector3 ToEuler(const Quaternion& qIn) {
    // R = Ry * Rx * Rz. Row/column picks follow from multiplying the three matrices out.
    glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // glm is column-major: m[col][row].
    float sinX = -m[2][1];
    // Rounding can push the value just past 1, where Asin gives NaN.
    sinX = math::Clamp(sinX, -1.0f, 1.0f);
    float x = Asin(sinX);
    float y, z;
    if (std::fabs(sinX) < 0.9999f) {
        y = Atan2(m[2][0], m[2][2]);
        z = Atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold the roll into yaw.
        y = Atan2(-m[0][2], m[0][0]);
        // Near 90 degrees of pitch only y - z can be recovered: (90, 50, 20) reads back as (90,
        // 30, 0).
        z = 0.0f;
    }
    return {Wrap360(x * kRadToDeg), Wrap360(y * kRadToDeg), Wrap360(z * kRadToDeg)};
}

Quaternion LookRotation(const Vector3& direction, const Vector3& up) {
    Vector3 f = Normalize(direction);
    if (f == Vector3(0.0f)) return Quaternion(1, 0, 0, 0);
    Vector3 r = glm::cross(up, f);
    // An up parallel to f leaves no cross product to normalize, so the x axis stands in for it.
    if (glm::length(r) < 1e-6f) r = glm::cross(Vector3(1, 0, 0), f);
    r = glm::normalize(r);
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

Quaternion Slerp(const Quaternion& a, const Quaternion& bIn, float t) {
    // glm::slerp's steps, with the portable functions.
    t = Clamp01(t);
    Quaternion b = bIn;
    float cosTheta = glm::dot(a, b);
    // b and -b are the same rotation; the flip takes the shorter arc.
    if (cosTheta < 0.0f) {
        b = -b;
        cosTheta = -cosTheta;
    }
    // Nearly equal rotations make Sin(angle) vanish, so they are blended linearly instead of
    // divided by it.
    if (cosTheta > 1.0f - std::numeric_limits<float>::epsilon()) {
        return glm::normalize(Quaternion(Lerp(a.w, b.w, t), Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)));
    }
    const float angle = Acos(cosTheta);
    return glm::normalize((Sin((1.0f - t) * angle) * a + Sin(t * angle) * b) / Sin(angle));
}

}  // namespace engine::math
