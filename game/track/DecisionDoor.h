#pragma once
// A gate that adds to, subtracts from, multiplies or divides the crowd.

#include <cstdint>
#include <utility>

#include "game/track/PlayerHitDetector.h"

namespace Core::Detect {

class DecisionDoor : public PlayerHitDetector {
public:
    enum class Operate : int { Add = 0, Subtract = 1, Multiply = 2, Divide = 3 };

    engine::Ref<DecisionDoor> linkedDoor;
    Operate operate = Operate::Add;
    /// The door's number is drawn from first to second, both included.
    std::pair<int, int> numRange{2, 2};

    void OnPlayerHit() override;
    /// Deactivates the door's own object.
    void HidePic();
    void OperateCrowd();
    /// The crowd's size after this door, in 32-bit signed arithmetic.
    int32_t CalcFinalNum(int32_t num, int32_t crowdNum) const;
};

}  // namespace Core::Detect
