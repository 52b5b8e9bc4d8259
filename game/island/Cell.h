#pragma once
// Wandering cells and the way points they walk between.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Island {

class WayPoint : public engine::Behaviour {
public:
    std::vector<engine::Ref<WayPoint>> linkedPoints;
};

class Cell : public engine::Behaviour {
public:
    float speed = 2.0f;
    float rotateSpeed = 5.0f;
    engine::Ref<WayPoint> targetWayPoint;

    engine::Vector3 TargetPos() const;
    void FixedUpdate() override;
};

}  // namespace Island
