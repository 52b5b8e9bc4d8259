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
    int unlockLevel = 1;
    int unlockPoint = 0;
};

class BodyIsland : public engine::Behaviour {
public:
    static engine::Ref<BodyIsland> Instance;
    /// Cells claimed and not yet handed to the crowd; outlives the island scene.
    static int ClaimAmount;

    engine::Prefab playerCell;
    engine::Prefab claimVfx;
    engine::Ref<engine::GameObject> cellContainer;
    std::map<BodyPart, BodyPartConfig> Configs;
    std::vector<engine::Ref<CellSpawner>> cellSpawners;
    std::vector<engine::Ref<WayPoint>> wayPoints;

    void Awake() override;
    void Start() override;

    void InitIsland();
    void UpdatePart(BodyPart part);
    void Unlock(BodyPart part);
    void AddCell();
    void ClaimCell();
    engine::Routine DestroyCell(engine::Ref<engine::GameObject> cell, float delay);
    /// Live cells: the children of cellContainer minus the one inactive extra child.
    int CellCount() const;
};

class BiHelper : public engine::Behaviour {
public:
    static engine::Ref<BiHelper> Instance;
    std::map<BodyPart, BodyPartConfig> Configs;  ///< only unlockLevel and unlockPoint are used

    void Awake() override;
    bool IsAbleToUnlock() const;
    bool IsMemberFull() const;
};

}  // namespace Island
