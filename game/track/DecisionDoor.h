#pragma once
// A gate that adds to, subtracts from, multiplies or divides the crowd.

#include <cstdint>
#include <string>
#include <utility>

#include "game/track/PlayerHitDetector.h"

namespace engine::ui {
class Text;
}

namespace Core::Detect {

class DecisionDoor : public PlayerHitDetector {
public:
    enum class Operate : int { Add = 0, Subtract = 1, Multiply = 2, Divide = 3 };

    engine::Ref<DecisionDoor> linkedDoor;
    Operate operate = Operate::Add;
    /// The door's number is drawn from first to second, both included.
    std::pair<int, int> numRange{2, 2};
    /// The label the door's picture shows, written from operate and numRange when the door wakes.
    engine::Ref<engine::ui::Text> labelText;
    /// The door's glass as it looks for a door that grows the crowd and for one that shrinks it;
    /// the one that fits operate and numRange is shown, the other hidden.
    engine::Ref<engine::GameObject> gainLook;
    engine::Ref<engine::GameObject> lossLook;
    /// Optional: the label as the level file spells it, for the reader of the file. When given it
    /// must be the label operate and numRange make ("+10", "-5", "x2", "÷2", "+5..15").
    std::string label;

    /// The label a door with this operation and range shows.
    static std::string LabelFor(Operate operate, std::pair<int, int> numRange);
    /// True when the label spells the operation and range (a multiply sign may be x, X or ×, a
    /// divide sign ÷ or /, a minus - or −).
    static bool LabelMatches(const std::string& label, Operate operate, std::pair<int, int> numRange);
    /// True for doors that leave the crowd no larger: subtract, divide, and adds or multiplies by
    /// numbers that do not grow it.
    static bool Shrinks(Operate operate, std::pair<int, int> numRange);

    void Awake() override;
    void OnPlayerHit() override;
    /// Deactivates the door's own object.
    void HidePic();
    void OperateCrowd();
    /// The crowd's size after this door, in 32-bit signed arithmetic.
    int32_t CalcFinalNum(int32_t num, int32_t crowdNum) const;
};

}  // namespace Core::Detect
