#pragma once
// Wandering cells and the way points they walk between.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Island {

/// A place on the island (its world position) and the places a cell may head for from here.
class WayPoint : public engine::Behaviour {
public:
    std::vector<engine::Ref<WayPoint>> linkedPoints;
};

/// Walks its object's physics body from way point to way point, for ever.
class Cell : public engine::Behaviour {
public:
    /// A target this close horizontally (height ignored) counts as reached.
    static constexpr float kArriveDistance = 1.0f;

    float speed = 2.0f;        ///< world units per second
    float rotateSpeed = 5.0f;  ///< turning factor per second (slerp factor per physics step / step length)
    engine::Ref<WayPoint> targetWayPoint;

    /// World position of targetWayPoint (the cell's own position when there is none).
    engine::Vector3 TargetPos() const;
    void FixedUpdate() override;
};

}  // namespace Island
