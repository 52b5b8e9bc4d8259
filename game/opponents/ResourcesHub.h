#pragma once
// Templates and scene references several parts of the game share, and the burst effects.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/EngineFwd.h"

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
};
