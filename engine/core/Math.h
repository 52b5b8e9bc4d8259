#pragma once
/// Vector, rotation and colour types shared by every engine module, with the engine's conventions:
/// world units, +z forward (the running direction), +y up, angles in degrees.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

/// A colour as four floats (red, green, blue, alpha), each nominally in [0, 1].
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float red, float green, float blue, float alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}
    friend constexpr bool operator==(const Color&, const Color&) = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

namespace math {

constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

inline constexpr Vector3 Up() { return {0, 1, 0}; }
inline constexpr Vector3 Down() { return {0, -1, 0}; }
inline constexpr Vector3 Forward() { return {0, 0, 1}; }
inline constexpr Vector3 Right() { return {1, 0, 0}; }

/// Unit vector in the direction of v; the zero vector for (near) zero input, never NaN.
// Trigonometry and powers with the same float result on every platform: each is worked out in
// double and rounded once to float. C libraries differ in the last bit of their float functions
// (glibc's and the one WebAssembly builds carry do), and a crowd's physics turns one bit into a
// different member lost; computed this way a seeded run plays the same game on both.
inline float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
inline float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
inline float Tan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
inline float Asin(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
inline float Acos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
inline float Atan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
inline float Atan2(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float Exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
inline float Pow(float x, float y) {
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}
inline float Hypot(float x, float y) {
    return static_cast<float>(std::hypot(static_cast<double>(x), static_cast<double>(y)));
}

inline Vector3 Normalize(const Vector3& v) {
    float len = glm::length(v);
    return len > 1e-5f ? v / len : Vector3(0.0f);
}

/// Rotation from Euler angles in degrees, applied about z, then x, then y (the usual engine order).
Quaternion Euler(const Vector3& degrees);
/// The turns about x and z that Euler composes, worked out once for a caller whose y angle alone
/// changes (a spinning prop): EulerY(d.y, EulerTurnsXZ(d.x, d.z)) is Euler(d), to the bit.
struct EulerXZ {
    Quaternion x{1, 0, 0, 0};
    Quaternion z{1, 0, 0, 0};
};
EulerXZ EulerTurnsXZ(float xDegrees, float zDegrees);
Quaternion EulerY(float yDegrees, const EulerXZ& turns);
/// Euler angles in degrees (each in [0, 360)) of a rotation, inverse of Euler for pitch within (-90, 90).
Vector3 ToEuler(const Quaternion& q);
/// Rotation whose forward (+z) looks along direction, with the given up; identity for a zero direction.
Quaternion LookRotation(const Vector3& direction, const Vector3& up = Up());
/// Spherical interpolation with t clamped to [0, 1].
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
/// Linear interpolation with t clamped to [0, 1].
inline float Lerp(float a, float b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return a + (b - a) * t;
}
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

}  // namespace math
}  // namespace engine
