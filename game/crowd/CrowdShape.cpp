/*
 * Lays out where members stand, as a flat disc or as three stacked layers. Awake computes one
 * table of ring points around the origin; both layouts copy its first entries, moved to the
 * crowd's centre, into the shared Positions, and Radius is measured from the ground layer. Awake
 * has to run first, since an empty table yields no slots.
 */
#include "game/crowd/CrowdShape.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Math.h"

namespace Core {

namespace {
constexpr int kRingCount = 18;
constexpr float kTwoPi = 6.2831855f;  // 2π in single precision
}  // namespace

engine::Ref<CrowdShape> CrowdShape::Instance;
std::vector<engine::Vector3> CrowdShape::Positions;
std::vector<engine::Vector3> CrowdShape::CachedPositions;
float CrowdShape::Radius = 0.0f;

void CrowdShape::Awake() {
    Instance = this;
    CachedPositions = GetCirclePoints(kRingCount, engine::Vector3(0.0f));
}

std::vector<engine::Vector3> CrowdShape::GetCirclePoints(int length, const engine::Vector3& centerPos) const {
    std::vector<engine::Vector3> points;
    for (int k = 0; k < length; ++k) {
        const float a = playerRadius * static_cast<float>(k) * 2.0f;
        if (a == 0.0f) {
            points.push_back(centerPos);
            continue;
        }
        // Each ring holds as many members as fit side by side: one member covers 2·atan(r / a).
        const float half = engine::math::Atan(playerRadius / a);
        // The count depends on the ring number alone, not on playerRadius: ring 1 has half =
        // atan(0.5) ≈ 0.464, so 6.283 / 0.927 ≈ 6.8 gives 6 slots, and ring 2 gives 12.
        const int n = static_cast<int>(std::floor(kTwoPi / (half + half)));
        const float halfStep = kTwoPi / static_cast<float>(n) * 0.5f;
        for (int j = 1; j <= n; ++j) {
            const float theta = static_cast<float>(2 * j - 1) * halfStep;
            points.emplace_back(centerPos.x + a * engine::math::Cos(theta), centerPos.y,
                                centerPos.z + a * engine::math::Sin(theta));
        }
    }
    return points;
}

std::vector<engine::Vector3> CrowdShape::GetPointsByAmount(int amount,
                                                           const engine::Vector3& centerPos) const {
    // Negative amounts become 0 before the unsigned cast. Amounts beyond the table yield fewer
    // slots than asked for, and TransformCrowd starts no move for the surplus members.
    const size_t n = std::min(static_cast<size_t>(std::max(amount, 0)), CachedPositions.size());
    std::vector<engine::Vector3> points;
    points.reserve(n);
    for (size_t i = 0; i < n; ++i) points.push_back(CachedPositions[i] + centerPos);
    return points;
}

float CrowdShape::GroundRadius() const {
    // Positions holds only the ground layer when this runs.
    if (Positions.empty()) return playerRadius * 0.5f;
    return glm::distance(Positions.back(), Positions.front()) + playerRadius * 0.5f;
}

void CrowdShape::CalculateNormalShape(int crowdAmount, const engine::Vector3& centerPos) {
    // An empty crowd keeps the previous Positions and Radius.
    if (crowdAmount <= 0) return;
    Positions = GetPointsByAmount(crowdAmount, centerPos);
    Radius = GroundRadius();
}

void CrowdShape::CalculateTransformedShape(int crowdAmount, const engine::Vector3& centerPos) {
    if (crowdAmount <= 0) return;
    // Rounding down favours the ground: 10 members split into 3 middle, 1 top and 6 ground, and
    // crowds of up to 3 stay flat.
    const int middle = static_cast<int>(std::floor(static_cast<float>(crowdAmount) * 0.33f));
    const int top = static_cast<int>(std::floor(static_cast<float>(crowdAmount) * 0.17f));
    const int ground = crowdAmount - middle - top;

    Positions = GetPointsByAmount(ground, centerPos);
    // Measured before the upper layers are appended; afterwards the last slot could be a raised
    // one, and its height would enter the distance.
    Radius = GroundRadius();

    const std::vector<engine::Vector3> second =
        GetPointsByAmount(middle, centerPos + engine::Vector3(0, playerHeight, 0));
    const std::vector<engine::Vector3> third =
        GetPointsByAmount(top, centerPos + engine::Vector3(0, 2.0f * playerHeight, 0));
    Positions.insert(Positions.end(), second.begin(), second.end());
    Positions.insert(Positions.end(), third.begin(), third.end());
}

}  // namespace Core
