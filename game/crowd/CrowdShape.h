#pragma once
// Formation slots: the flat disc of concentric rings and the three-layer stacked formation.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Core {

class CrowdShape : public engine::Behaviour {
public:
    static engine::Ref<CrowdShape> Instance;

    float playerRadius = 0.55f;  ///< rings are playerRadius × 2 apart
    float playerHeight = 3.0f;   ///< vertical distance between the stacked layers

    /// The latest formation, world coordinates, one slot per member in slot order.
    static std::vector<engine::Vector3> Positions;
    /// The formation table: 18 rings (956 points) around the origin, innermost first.
    static std::vector<engine::Vector3> CachedPositions;
    /// Horizontal reach of the latest formation's ground layer.
    static float Radius;

    void Awake() override;

    std::vector<engine::Vector3> GetCirclePoints(int length, const engine::Vector3& centerPos) const;
    std::vector<engine::Vector3> GetPointsByAmount(int amount, const engine::Vector3& centerPos) const;
    void CalculateNormalShape(int crowdAmount, const engine::Vector3& centerPos);
    void CalculateTransformedShape(int crowdAmount, const engine::Vector3& centerPos);

private:
    /// From the centre slot to the last slot of Positions, plus half a member.
    float GroundRadius() const;
};

}  // namespace Core
