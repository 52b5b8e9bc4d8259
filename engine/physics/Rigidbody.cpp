#include "engine/physics/Rigidbody.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

Rigidbody::~Rigidbody() {
    if (m_physics) m_physics->Unregister(*this, false);
}

Vector3 Rigidbody::GetPosition() const {
    return transform().GetPosition();
}

void Rigidbody::MovePosition(const Vector3& position) {
    m_moveTarget = position;
    m_hasMoveTarget = true;
}

void Rigidbody::OnAttach() {
    m_physics = &GetWorld().GetSubsystem<PhysicsWorld>();
    m_physics->Register(*this);
}

void Rigidbody::OnDetach() {
    if (m_physics) m_physics->Unregister(*this, true);
    m_physics = nullptr;
}

void Rigidbody::OnActivationChanged() {
    // Back from being switched off: measure contacts where it is now, not where it stopped.
    m_hasReference = false;
}

}  // namespace engine
