#include "game/island/Cell.h"

#include "engine/core/World.h"
#include "engine/physics/Rigidbody.h"
#include "game/util/Extensions.h"

namespace Island {

engine::Vector3 Cell::TargetPos() const {
    WayPoint* target = targetWayPoint.Get();
    return target ? target->transform().GetPosition() : transform().GetPosition();
}

void Cell::FixedUpdate() {
    WayPoint* target = targetWayPoint.Get();
    if (!target) return;
    engine::World& world = GetWorld();
    engine::Transform& t = transform();
    const engine::Vector3 position = t.GetPosition();
    const engine::Vector3 goal = target->transform().GetPosition();
    const float stepLength = world.GetTime().fixedDeltaTime;

    // Turn towards the target horizontally. Straight above or below there is no direction to
    // face, and the cell keeps the rotation it has.
    const engine::Vector3 flat{goal.x - position.x, 0.0f, goal.z - position.z};
    if (engine::math::Normalize(flat) != engine::Vector3(0.0f)) {
        t.SetRotation(engine::math::Slerp(t.GetRotation(), engine::math::LookRotation(flat), rotateSpeed * stepLength));
    }

    // Walk: the direction includes the height difference, so a target above slows the walk; the
    // vertical speed is always 0.
    const engine::Vector3 n = engine::math::Normalize(goal - position);
    if (auto* body = GetComponent<engine::Rigidbody>()) body->SetVelocity({n.x * speed, 0.0f, n.z * speed});

    const engine::Vector3 level{goal.x, position.y, goal.z};
    if (glm::length(level - position) <= kArriveDistance) {
        targetWayPoint = Misc::Extensions::GetRandomOne(target->linkedPoints, world.GetRandom());
    }
}

}  // namespace Island
