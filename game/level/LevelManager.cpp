/*
 * Lays the track for the current level and replaces it when the level changes or is tried again.
 * Start calls LoadLevel, which picks an asset into currentLevel, places its blocks end to end
 * along z and applies its environment. RebuildLevel resets the crowd, destroys the old blocks and
 * starts a polling wait that calls LoadLevel once they are gone. That order matters because
 * BuildBlocks measures the container's last child to find where the next block goes.
 */
#include "game/level/LevelManager.h"

#include <string>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/crowd/Crowd.h"
#include "game/opponents/ResourcesHub.h"
#include "game/progress/GameData.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"
#include "game/util/Extensions.h"

namespace Core {

engine::Ref<LevelManager> LevelManager::Instance;
std::function<void(const LevelManager&)> LevelManager::BuiltListener;

namespace {
bool IsStarterBlock(const engine::GameObject& block) {
    return block.GetName().find(LevelManager::kStarterBlockName) != std::string::npos;
}

// Templates are the same when they build from the same source; library templates are also told
// apart by their unique names.
bool SameTemplate(const engine::Prefab& a, const engine::Prefab& b) {
    if (a.Source() == b.Source()) return true;
    return a && b && !a.GetName().empty() && a.GetName() == b.GetName();
}
}  // namespace

void LevelManager::Awake() { Instance = this; }

void LevelManager::Start() { LoadLevel(); }

void LevelManager::LoadLevel() {
    if (levels.empty()) {
        engine::Log::Error("LevelManager on '{}': no level assets in 'levels'; nothing is built", GetName());
    } else {
        // The asset is picked first because the next two steps read currentLevel; the listener
        // comes last so that it sees the finished level.
        UpdateCurrentLevel();
        BuildBlocks();
        RefreshEnv();
        if (BuiltListener) BuiltListener(*this);
    }
    // The run screen shows the level about to be played, whatever screen flow led here.
    if (auto* hud = UI::RunningUi::Instance.Get()) hud->InitData();
    // Closed even when nothing could be built, so a rebuild never leaves the screen dark for good.
    if (auto* popups = UI::PopupManager::Instance.Get()) popups->CloseDarkPopup();
}

void LevelManager::UpdateCurrentLevel() {
    if (levels.empty()) return;
    const int count = static_cast<int>(levels.size());
    // Level numbers count from 1 and wrap around the list: with 3 assets, level 3 gives index 2
    // and level 4 gives 0. Level 0 gives -1 here, which the correction below turns into 2. The
    // wider type keeps the subtraction from overflowing.
    int index = static_cast<int>((static_cast<long long>(GameData::Level()) - 1) % count);
    // A level number below 1 (damaged progress) still picks an asset instead of reading before
    // the list.
    if (index < 0) index += count;
    currentLevel = levels[static_cast<size_t>(index)];
}

std::optional<Bounds> LevelManager::TryGetRendererBounds(engine::GameObject& object) {
    auto* renderer = object.GetComponent<engine::MeshRenderer>();
    if (!renderer) return std::nullopt;
    engine::Bounds b = renderer->GetBounds();
    return Bounds{b.center, b.extents};
}

Bounds LevelManager::GetRendererBounds(engine::GameObject& object) {
    if (auto bounds = TryGetRendererBounds(object)) return *bounds;
    return Bounds{object.transform().GetPosition(), engine::Vector3(0.0f)};
}

void LevelManager::BuildBlocks() {
    engine::GameObject* container = blockContainer.Get();
    if (!currentLevel || !container) return;
    engine::World& world = GetWorld();
    engine::Transform& parent = container->transform();
    const std::vector<engine::Prefab>& sequence = currentLevel->blockSequence;

    // Each pass builds on the block laid by the pass before, so a failure ends the track there
    // instead of leaving a gap.
    for (size_t i = 0; i < sequence.size(); ++i) {
        const engine::Prefab& block = sequence[i];
        if (!block) {
            engine::Log::Error("Level '{}': blockSequence[{}] is not set; the track ends before it", currentLevel->name, i);
            return;
        }
        // Measure the block placed before (the starter block for the first one).
        engine::Vector3 previousPos = parent.GetPosition();
        // Kept as it is when the container has no child yet: the track then starts from a box of
        // zero size at the container's position.
        Bounds previous{previousPos, engine::Vector3(0.0f)};
        if (engine::Transform* last = parent.GetChild(parent.GetChildCount() - 1)) {
            auto bounds = TryGetRendererBounds(last->gameObject());
            if (!bounds) {
                engine::Log::Error("Level '{}': block '{}' has no mesh renderer on its root and cannot be measured",
                                   currentLevel->name, last->gameObject().GetName());
                return;
            }
            previous = *bounds;
            previousPos = last->GetPosition();
        }
        const float end = previous.center.z + previous.extents.z;

        engine::GameObject* created = world.Instantiate(block, &parent);
        if (!created) return;
        auto own = TryGetRendererBounds(*created);
        if (!own) {
            engine::Log::Error("Level '{}': block template '{}' has no mesh renderer on its root and cannot be placed",
                               currentLevel->name, block.GetName());
            world.Destroy(created);
            return;
        }
        // Sets the near face against the end of the previous block, for a mesh centred on its
        // root: with end at 15 and a half-length of 4, the root goes to 19. x and y are taken from
        // the previous block's position, so the track runs straight along z.
        created->transform().SetPosition({previousPos.x, previousPos.y, end + own->extents.z});
        if (auto* box = created->GetComponent<engine::BoxCollider>()) world.Destroy(box);

        // Only the first occurrence of the last template counts as the final block.
        size_t firstIndex = i;
        for (size_t j = 0; j < i; ++j) {
            if (SameTemplate(sequence[j], block)) {
                firstIndex = j;
                break;
            }
        }
        // In a sequence A, B, C the third block is the final one. In A, B, A the third traces back
        // to index 0, so no block is shifted and lastBlockEndPos is not changed.
        if (firstIndex == sequence.size() - 1) {
            bool normal = block.GetName().find(kNormalBlockName) != std::string::npos;
            engine::Transform& t = created->transform();
            t.SetPosition(t.GetPosition() + (normal ? kNormalFinalShift : kOtherFinalShift));
            // Since end was measured before this block was laid, this is the far end of the block
            // before the final one, and the shift above does not affect it.
            lastBlockEndPos = {previous.center.x, previous.center.y, end};
        }
    }
}

void LevelManager::RefreshEnv() {
    if (!currentLevel) return;
    currentLevel->SetEnvironment(GetWorld());
    if (auto* material = groundMaterial.Get()) material->SetColor(currentLevel->groundColor);
    for (auto& [view, scenery] : BackgroundViewMap) {
        if (auto* object = scenery.Get()) object->SetActive(view == currentLevel->backgroundView);
    }
}

void LevelManager::RebuildLevel() {
    if (auto* hub = ResourcesHub::Instance.Get()) {
        if (auto* wall = hub->runwayLeftCollider.Get()) wall->SetActive(true);
    }
    Crowd* crowd = Crowd::Instance.Get();
    if (crowd) crowd->ResetCrowd();
    if (auto* container = blockContainer.Get()) {
        for (engine::Transform* child : Misc::Extensions::GetChildren(container->transform())) {
            if (!IsStarterBlock(child->gameObject())) GetWorld().Destroy(&child->gameObject());
        }
    }
    if (crowd) crowd->InitMembers();
    if (m_rebuildWait.value != 0) StopCoroutine(m_rebuildWait);
    // Held as a Ref rather than a bare pointer, so the callback does nothing if the manager has
    // been destroyed by then.
    engine::Ref<LevelManager> self(this);
    m_rebuildWait = StartCoroutine(OnDestroyComplete([self] {
        if (LevelManager* manager = self.Get()) manager->LoadLevel();
    }));
}

// Looks before it sleeps, so with no old blocks left the callback is reached without a delay;
// otherwise it looks again after every kDestroyPollInterval seconds.
engine::Routine LevelManager::OnDestroyComplete(std::function<void()> callback) {
    auto oldBlocksLeft = [this] {
        engine::GameObject* container = blockContainer.Get();
        // A lost container counts as cleared; answering true here would keep the loop waiting for
        // good.
        if (!container) return false;
        for (engine::Transform* child : Misc::Extensions::GetChildren(container->transform())) {
            // The starter block is never destroyed by a rebuild, so counting it would make the
            // wait endless.
            if (!IsStarterBlock(child->gameObject())) return true;
        }
        return false;
    };
    while (oldBlocksLeft()) co_await engine::WaitForSeconds{kDestroyPollInterval};
    if (callback) callback();
}

}  // namespace Core
