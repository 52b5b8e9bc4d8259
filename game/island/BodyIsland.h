#pragma once
// The body island: body parts locked or unlocked, their unlock buttons, the wandering cells and
// the claim; and BiHelper, which answers the menu's questions without the island loaded.

#include <map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "game/EngineFwd.h"
#include "game/progress/BodyPart.h"

namespace Island {

class CellSpawner;
class WayPoint;

struct BodyPartConfig {
    engine::Ref<engine::GameObject> building;  ///< shown only while the part is unlocked
    engine::Ref<engine::GameObject> tip;       ///< label anchor with the "Require"/"Level" children
    int unlockLevel = 1;                       ///< lowest Level at which the part can be bought
    int unlockPoint = 0;                       ///< price in coins
};

class BodyIsland : public engine::Behaviour {
public:
    static engine::Ref<BodyIsland> Instance;
    /// Cells claimed and not yet handed to the crowd; outlives the island scene.
    static int ClaimAmount;

    /// Height, relative to the island, at which a claimed cell's effect appears.
    static constexpr float kClaimEffectHeight = 0.811f;
    /// A claimed cell leaves after a delay drawn from 0 to this many seconds of game time.
    static constexpr float kMaxLeaveDelay = 0.7f;

    // Child paths of a body part's tip.
    static constexpr const char* kRequirePath = "Require";
    static constexpr const char* kLevelPath = "Level";
    static constexpr const char* kRequireTextPath = "Require/Text (TMP)";
    static constexpr const char* kUnlockPath = "Require/Unlock";
    static constexpr const char* kUnlockTextPath = "Require/Unlock/Text (TMP)";
    static constexpr const char* kUnlockButtonPath = "Require/Unlock/UIButton - Unlock";

    engine::Prefab playerCell;  ///< the wandering cell; inactive, so its copies start inactive
    engine::Prefab claimVfx;    ///< shown where a claimed cell disappears; removes itself
    /// Parent of every wandering cell and of exactly one inactive extra child.
    engine::Ref<engine::GameObject> cellContainer;
    std::map<BodyPart, BodyPartConfig> Configs;
    std::vector<engine::Ref<CellSpawner>> cellSpawners;
    std::vector<engine::Ref<WayPoint>> wayPoints;  ///< where new cells start; none may be empty of links

    void Awake() override;
    void Start() override;

    void InitIsland();
    /// Shows the part locked or unlocked and wires its unlock button (parts present in Configs only).
    void UpdatePart(BodyPart part);
    /// The unlock button's click: charges unlockPoint and unlocks, or does nothing when too poor.
    void Unlock(BodyPart part);
    /// Puts one new wandering cell on the island (the spawners call it once per cell).
    void AddCell();
    /// Claims every wandering cell: fresh records for the active spawners, ClaimAmount raised, the
    /// cells removed one by one within kMaxLeaveDelay seconds, "Mini Claim" sent.
    void ClaimCell();
    engine::Routine DestroyCell(engine::Ref<engine::GameObject> cell, float delay);
    /// Live cells: the children of cellContainer minus the one inactive extra child.
    int CellCount() const;
    /// True while cells of a claim are still waiting to leave: they are still counted as children
    /// of cellContainer, so a claim now would count them twice.
    bool IsClaiming() const { return m_leavingCells > 0; }

private:
    int m_leavingCells = 0;
};

class BiHelper : public engine::Behaviour {
public:
    static engine::Ref<BiHelper> Instance;
    /// Minutes per cell the menu assumes when it tells whether the spawners are full.
    static constexpr double kMinutesPerCell = 5.0;

    std::map<BodyPart, BodyPartConfig> Configs;  ///< only unlockLevel and unlockPoint are used

    void Awake() override;
    /// Some locked part is affordable now and its level is reached.
    bool IsAbleToUnlock() const;
    /// Every unlocked part's stored record is full (at the menu's slower rate); false without records.
    bool IsMemberFull() const;
    /// Cells the unlocked parts' spawners hold now by their stored records, at the spawners' own
    /// rate (one every 3 minutes, at most 5 each): what the player finds on the island.
    int CellsWaiting() const;
};

}  // namespace Island
