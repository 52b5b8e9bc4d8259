/*
 * Keeps one shared hub reachable through Instance and uses it to place burst effects in the world.
 * Each public spawn method works out a position, has Spawn make the copy, tints it where a colour
 * is given and activates it last. The hub must have awoken before others reach it through
 * Instance.
 */
#include "game/opponents/ResourcesHub.h"

#include "engine/content/TypeRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"

namespace {

constexpr float kPlayerBurstDrop = 1.4f;
constexpr float kEnemyBurstDrop = 0.4f;
constexpr float kBossBurstHeight = 1.15f;

// Colours the particle systems on the root and on its first child only; deeper or later children
// keep their authored colour. An object lacking either is accepted.
void Tint(engine::GameObject& effect, const engine::Color& color) {
    if (auto* root = effect.GetComponent<engine::ParticleSystem>()) root->main.startColor = color;
    if (engine::Transform* first = effect.transform().GetChild(0)) {
        if (auto* child = first->gameObject().GetComponent<engine::ParticleSystem>())
            child->main.startColor = color;
    }
}

}  // namespace

engine::Ref<ResourcesHub> ResourcesHub::Instance;

void ResourcesHub::Awake() {
    // The first hub wins: a later one removes itself and leaves Instance untouched.
    if (Instance && Instance.Get() != this) {
        GetWorld().DestroyImmediate(this);
        return;
    }
    Instance = this;
}

engine::GameObject* ResourcesHub::Spawn(const engine::Prefab& effect, const engine::Vector3& worldPosition) {
    if (!effect) return nullptr;
    // Without a container the copy is created with no parent.
    engine::GameObject* container = resourceContainer.Get();
    engine::GameObject* copy = GetWorld().Instantiate(effect, container ? &container->transform() : nullptr);
    // Sets the world position after parenting, so the container's own placement does not shift the
    // effect.
    if (copy) copy->transform().SetPosition(worldPosition);
    return copy;
}

void ResourcesHub::SpawnPlayerDestroyVFX(const engine::Vector3& pos) {
    // Lowers the burst below the given point: y 2.0 becomes 0.6.
    if (engine::GameObject* copy = Spawn(playerDestroyVFX, pos + engine::math::Down() * kPlayerBurstDrop)) {
        copy->SetActive(true);
    }
}

void ResourcesHub::SpawnEnemyDestroyVFX(const engine::Vector3& pos, const engine::Color& baseColor) {
    if (engine::GameObject* copy = Spawn(enemyDestroyVFX, pos + engine::math::Down() * kEnemyBurstDrop)) {
        // Tinted before activation, so an effect that starts on activation already has its colour.
        Tint(*copy, baseColor);
        copy->SetActive(true);
    }
}

void ResourcesHub::SpawnBossDestroyVFX(const engine::Vector3& pos, const engine::Color& baseColor) {
    // The height of pos is ignored: a boss at y 0 or y 5 bursts at 1.15.
    if (engine::GameObject* copy = Spawn(bossDestroyVFX, {pos.x, kBossBurstHeight, pos.z})) {
        Tint(*copy, baseColor);
        copy->SetActive(true);
    }
}

void RegisterResourcesHubType(engine::content::TypeRegistry& registry) {
    // Makes a repeated call do nothing, so more than one registration function may call this.
    if (registry.FindComponent("ResourcesHub")) return;
    registry.RegisterComponent<ResourcesHub>("ResourcesHub")
        .Field("resourceContainer", &ResourcesHub::resourceContainer)
        .Field("playerDestroyVFX", &ResourcesHub::playerDestroyVFX)
        .Field("enemyDestroyVFX", &ResourcesHub::enemyDestroyVFX)
        .Field("bossDestroyVFX", &ResourcesHub::bossDestroyVFX)
        .Field("bossLifeProgressor", &ResourcesHub::bossLifeProgressor)
        .Field("runwayLeftCollider", &ResourcesHub::runwayLeftCollider)
        .Field("viceVirtualCamera", &ResourcesHub::viceVirtualCamera)
        .Field("claimCellVfx", &ResourcesHub::claimCellVfx);
}
