/*
 * Shows each configured body part as locked or unlocked, sells locked parts for points, and runs
 * the wandering cells from their creation to the claim that adds them to the next run's start
 * cells. Start draws the parts through UpdatePart, which wires the button that leads to Unlock and
 * from there back to UpdatePart. Cells become children of one container in AddCell, and CellCount
 * is derived from that child list, not from a separate counter. ClaimCell books the count first,
 * then lets the cells leave through DestroyCell routines, with m_leavingCells marking a claim as
 * unfinished.
 */
#include "game/island/BodyIsland.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/audio/SoundService.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphics.h"
#include "game/analytics/TrackingProxy.h"
#include "game/island/Cell.h"
#include "game/island/CellSpawner.h"
#include "game/progress/GameData.h"
#include "game/ui/RunningUi.h"
#include "game/util/Extensions.h"

namespace Island {

engine::Ref<BodyIsland> BodyIsland::Instance;
int BodyIsland::ClaimAmount = 0;

namespace {

// Gives null both for an unset tip and for a missing path, so a part without a full tip simply
// skips the matching display steps.
engine::GameObject* TipChild(const BodyPartConfig& config, const char* path) {
    engine::GameObject* tip = config.tip.Get();
    if (!tip) return nullptr;
    engine::Transform* child = tip->transform().Find(path);
    return child ? &child->gameObject() : nullptr;
}

void SetShown(engine::GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

void BodyIsland::Awake() {
    // CellSpawner reaches the island through this reference; while it is unset, the spawner only
    // logs a warning and its cells are not placed.
    Instance = this;
    // Content mistakes that would only show up later, as a thrown pick or a miscounted claim.
    if (wayPoints.empty())
        engine::Log::Warning("BodyIsland '{}': no way points; cells cannot be placed", GetName());
    for (const engine::Ref<WayPoint>& wp : wayPoints) {
        if (wp && wp->linkedPoints.empty()) {
            engine::Log::Warning("BodyIsland: way point '{}' has no linked point", wp->GetName());
        }
    }
    if (engine::GameObject* container = cellContainer.Get()) {
        const int children = container->transform().GetChildCount();
        const engine::Transform* first = container->transform().GetChild(0);
        // The count is tested first, so first is dereferenced only when there is exactly one
        // child.
        if (children != 1 || first->gameObject().IsActiveSelf()) {
            engine::Log::Warning(
                "BodyIsland: the cell container should hold exactly one inactive child; the cell count is "
                "off");
        }
    } else {
        engine::Log::Warning("BodyIsland '{}': no cell container", GetName());
    }
}

void BodyIsland::Start() {
    InitIsland();
}

void BodyIsland::InitIsland() {
    for (const auto& entry : Configs) UpdatePart(entry.first);
}

void BodyIsland::UpdatePart(BodyPart part) {
    auto it = Configs.find(part);
    if (it == Configs.end()) {
        engine::Log::Warning("BodyIsland: {} is not configured", ToString(part));
        return;
    }
    const BodyPartConfig& config = it->second;
    const bool unlocked = GameData::IsUnlocked(part);
    SetShown(config.building.Get(), unlocked);
    SetShown(TipChild(config, kRequirePath), !unlocked);
    SetShown(TipChild(config, kLevelPath), unlocked);
    // The remaining elements all sit below the "Require" child, which has just been hidden, so an
    // unlocked part needs none of them refreshed.
    if (unlocked) return;

    // The level hint and the unlock button exclude each other. With unlockLevel 5, level 4 shows
    // "Lv 5" and no button, while level 5 shows the button with its price.
    const bool levelReached = GameData::Level() >= config.unlockLevel;
    if (engine::GameObject* requireText = TipChild(config, kRequireTextPath)) {
        requireText->SetActive(!levelReached);
        if (auto* label = requireText->GetComponent<engine::ui::Text>()) {
            label->SetText(fmt::format("Require\nLv {0}", config.unlockLevel));
        }
    }
    SetShown(TipChild(config, kUnlockPath), levelReached);
    if (engine::GameObject* priceText = TipChild(config, kUnlockTextPath)) {
        if (auto* label = priceText->GetComponent<engine::ui::Text>()) {
            label->SetText(UI::RunningUi::FormatN0(config.unlockPoint));
        }
    }
    if (engine::GameObject* buttonObject = TipChild(config, kUnlockButtonPath)) {
        if (auto* button = buttonObject->GetComponent<engine::ui::Button>()) {
            // The click handler keeps a Ref and looks the island up at click time, so a click
            // after the island is gone does nothing instead of using a dangling this.
            engine::Ref<BodyIsland> self(this);
            button->SetOnClick([self, part] {
                if (BodyIsland* island = self.Get()) island->Unlock(part);
            });
        }
    }
}

void BodyIsland::Unlock(BodyPart part) {
    auto it = Configs.find(part);
    if (it == Configs.end()) return;
    const int price = it->second.unlockPoint;
    // An exact balance is enough: 100 points at a price of 100 leave 0. A negative price is
    // refused because subtracting it would raise the balance.
    if (GameData::Point() < price || price < 0) return;
    // The coins paid and the part bought are saved together.
    GameData::SaveTogether save;
    GameData::SetPoint(GameData::Point() - price);
    GameData::UnlockPart(part);
    // Has to follow UnlockPart, since UpdatePart reads the state back from GameData; this call
    // shows the building and hides the price.
    UpdatePart(part);
}

void BodyIsland::AddCell() {
    engine::GameObject* container = cellContainer.Get();
    if (!container || !playerCell) {
        engine::Log::Error("BodyIsland: cannot add a cell without {}",
                           container ? "a cell template" : "a cell container");
        return;
    }
    engine::World& world = GetWorld();
    // Pick before instantiating: an empty list throws, and must not leave a stray inactive copy
    // behind in the container (it would be counted as a cell).
    engine::Ref<WayPoint> start = Misc::Extensions::GetRandomOne(wayPoints, world.GetRandom());
    engine::Ref<WayPoint> target = Misc::Extensions::GetRandomOne(start->linkedPoints, world.GetRandom());

    engine::GameObject* cell = world.Instantiate(playerCell, &container->transform());
    if (!cell) return;
    const engine::Vector3 own = cell->transform().GetPosition();
    const engine::Vector3 at = start->transform().GetPosition();
    // Only x and z come from the way point. A copy at height 0.3 that starts at way point (4, 1,
    // 7) is put at (4, 0.3, 7).
    cell->transform().SetPosition({at.x, own.y, at.z});
    if (auto* walker = cell->GetComponent<Cell>()) {
        walker->targetWayPoint = target;
    } else {
        engine::Log::Warning("BodyIsland: the cell template has no Cell; the new cell stands still");
    }
    // Activated last, so the cell already has its position and target when it begins to move.
    cell->SetActive(true);
}

int BodyIsland::CellCount() const {
    engine::GameObject* container = cellContainer.Get();
    if (!container) return 0;
    // The inactive extra child is not a cell: 4 children mean 3 cells. An empty container would
    // give -1, which is raised to 0.
    return std::max(0, container->transform().GetChildCount() - 1);
}

void BodyIsland::ClaimCell() {
    // Read once before cells start to leave, so the stored start cells and ClaimAmount are both
    // raised by the same number.
    const int claimed = CellCount();
    {
        // The spawners give their cells up and the next run's crowd receives them in one save: a
        // game that ends on the island (closed, killed) still starts the next level with them.
        GameData::SaveTogether save;
        for (const engine::Ref<CellSpawner>& ref : cellSpawners) {
            CellSpawner* spawner = ref.Get();
            if (!spawner || !spawner->gameObject().IsActiveInHierarchy()) continue;
            // Sets the held amount to 0 and the period's origin to now. If the old amount stayed
            // in the record, the spawner's next Start would put the claimed cells on the island
            // again.
            spawner->InitRecord();
            spawner->SaveRecord();
        }
        GameData::SetStartCells(GameData::SaturatingAdd(GameData::StartCells(), claimed));
    }
    ClaimAmount = GameData::SaturatingAdd(ClaimAmount, claimed);

    engine::World& world = GetWorld();
    world.GetSubsystem<engine::SoundService>().Play("General", "Claim");
    if (engine::GameObject* container = cellContainer.Get()) {
        // Routines may change nothing in the child list until the frame ends, but copy anyway so the
        // walk never depends on that.
        const std::vector<engine::Transform*> children = container->transform().Children();
        for (engine::Transform* child : children) {
            engine::GameObject& cell = child->gameObject();
            // Leaves out the inactive extra child, which CellCount also subtracts.
            if (!cell.IsActiveInHierarchy()) continue;
            // Raised before the routine starts and lowered once inside it, so the counter returns
            // to 0 when the last delay has run out.
            ++m_leavingCells;
            StartCoroutine(DestroyCell(&cell, world.GetRandom().Range(0.0f, kMaxLeaveDelay)));
        }
    }
    // The amount sent is the running total, not this claim alone: 3 cells still held in
    // ClaimAmount plus 4 claimed now are reported as 7.
    Tracking::TrackingProxy::Track("Mini Claim",
                                   fmt::format("level : {0} count : {1} amount : {2}", GameData::Level(),
                                               GameData::Count(), ClaimAmount));
}

// Takes a Ref because the cell may be destroyed by something else during the delay.
engine::Routine BodyIsland::DestroyCell(engine::Ref<engine::GameObject> cell, float delay) {
    co_await engine::WaitForSeconds{delay};
    // Lowered before the early exit below; a cell that has already gone would otherwise keep
    // IsClaiming true and the claim button disabled.
    --m_leavingCells;
    engine::GameObject* target = cell.Get();
    if (!target || target->IsDestroyRequested()) co_return;
    engine::World& world = GetWorld();
    if (claimVfx) {
        if (engine::GameObject* effect = world.Instantiate(claimVfx, &transform())) {
            effect->transform().SetPosition(target->transform().GetPosition());
            // The world position puts the effect at the cell's place; then only the local height
            // is replaced, so effects appear at one height relative to the island however high the
            // cell was.
            engine::Vector3 local = effect->transform().GetLocalPosition();
            local.y = kClaimEffectHeight;
            effect->transform().SetLocalPosition(local);
            if (!effect->IsActiveSelf()) effect->SetActive(true);
        }
    }
    world.Destroy(target);
}

}  // namespace Island
