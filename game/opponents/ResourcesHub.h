#pragma once
// Templates and scene references several parts of the game share, and the burst effects.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/EngineFwd.h"

namespace engine::content {
class TypeRegistry;
}

class ResourcesHub : public engine::Behaviour {
public:
    static engine::Ref<ResourcesHub> Instance;

    engine::Ref<engine::GameObject> resourceContainer;
    engine::Prefab playerDestroyVFX;
    engine::Prefab enemyDestroyVFX;
    engine::Prefab bossDestroyVFX;
    engine::Prefab bossLifeProgressor;
    engine::Ref<engine::GameObject> runwayLeftCollider;
    engine::Prefab viceVirtualCamera;
    engine::Prefab claimCellVfx;

    void Awake() override;

    void SpawnPlayerDestroyVFX(const engine::Vector3& pos);
    void SpawnEnemyDestroyVFX(const engine::Vector3& pos, const engine::Color& baseColor);
    void SpawnBossDestroyVFX(const engine::Vector3& pos, const engine::Color& baseColor);

private:
    /// A copy of effect under resourceContainer, placed at worldPosition; the caller activates it.
    engine::GameObject* Spawn(const engine::Prefab& effect, const engine::Vector3& worldPosition);
};

/// Registers ResourcesHub with its fields (called from RegisterCrowdTypes, whose members burst
/// through it; registering twice is harmless).
void RegisterResourcesHubType(engine::content::TypeRegistry& registry);
