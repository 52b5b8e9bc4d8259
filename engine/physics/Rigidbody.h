#pragma once
/// A body the physics step moves: velocity, gravity, mass, frozen axes, or kinematic (moved only
/// by its owner, pushing what it runs into).
///
/// Rotation is never simulated: a body keeps the rotation its transform has (bodies in the game
/// all have rotation frozen), so the FreezeRotation flags are accepted and have nothing to stop.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

namespace content {
class TypeRegistry;
}

class PhysicsWorld;

enum class RigidbodyConstraints : uint8_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr RigidbodyConstraints operator^(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint8_t>(a) ^ static_cast<uint8_t>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
    return static_cast<RigidbodyConstraints>(~static_cast<uint8_t>(a) &
                                             static_cast<uint8_t>(RigidbodyConstraints::FreezeAll));
}
constexpr RigidbodyConstraints& operator|=(RigidbodyConstraints& a, RigidbodyConstraints b) {
    return a = a | b;
}
constexpr RigidbodyConstraints& operator&=(RigidbodyConstraints& a, RigidbodyConstraints b) {
    return a = a & b;
}
constexpr RigidbodyConstraints& operator^=(RigidbodyConstraints& a, RigidbodyConstraints b) {
    return a = a ^ b;
}
/// True when `set` contains any of `flags`.
constexpr bool HasAny(RigidbodyConstraints set, RigidbodyConstraints flags) {
    return (set & flags) != RigidbodyConstraints::None;
}

class Rigidbody final : public Component {
public:
    ~Rigidbody() override;

    /// Kilograms; what decides who gives way in a push between two dynamic bodies.
    float mass = 1.0f;
    /// Gravity (PhysicsWorld::GetGravity, -9.81 on y by default) pulls the body.
    bool useGravity = true;
    /// Moved only by its transform or MovePosition; neither gravity nor contacts move it.
    bool isKinematic = false;
    /// Axes on which the step never changes the position (and the unsimulated rotation flags).
    RigidbodyConstraints constraints = RigidbodyConstraints::None;

    Vector3 GetVelocity() const { return m_velocity; }
    void SetVelocity(const Vector3& velocity) { m_velocity = velocity; }
    float GetMass() const { return mass; }
    void SetMass(float kilograms) { mass = kilograms; }
    bool GetUseGravity() const { return useGravity; }
    void SetUseGravity(bool on) { useGravity = on; }
    bool IsKinematic() const { return isKinematic; }
    void SetKinematic(bool kinematic) { isKinematic = kinematic; }
    RigidbodyConstraints GetConstraints() const { return constraints; }
    void SetConstraints(RigidbodyConstraints c) { constraints = c; }

    /// The body's world position (its transform's).
    Vector3 GetPosition() const;
    /// Puts the body at `position` in the next physics step. A kinematic body moved this way
    /// carries what it runs into along; a dynamic one is placed there and then solved.
    void MovePosition(const Vector3& position);

protected:
    void OnAttach() override;
    void OnDetach() override;
    void OnActivationChanged() override;

private:
    friend class PhysicsWorld;
    friend void RegisterPhysicsTypes(content::TypeRegistry& registry);

    PhysicsWorld* m_physics = nullptr;
    Vector3 m_velocity{0.0f};
    Vector3 m_reference{0.0f};  // where the last step left the body
    Vector3 m_moveTarget{0.0f};
    bool m_hasReference = false;
    bool m_hasMoveTarget = false;
    uint32_t m_slot = UINT32_MAX;
    uint32_t m_sceneIndex = UINT32_MAX;  // index in the physics scene this step, or UINT32_MAX
};

}  // namespace engine
