/*
 * Describes the opponent components and the level asset to the type registry: the field names
 * content may fill, the methods that can be called by name, and the checks run on authored values.
 * RegisterOpponentTypes is the single entry point, and the helpers above it are handed to the
 * registry as validators. Those validators change nothing; they report to an ErrorSink under the
 * name of the offending field. Some of them look inside referenced prefabs through object
 * outlines, so a wrong template is reported against the asset that refers to it.
 */
#include <fmt/format.h>

#include "engine/anim/Animator.h"
#include "engine/content/TypeRegistry.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ProgressBar.h"
#include "game/GameTypes.h"
#include "game/level/Level.h"
#include "game/opponents/BloodTunnel.h"
#include "game/opponents/Boss.h"
#include "game/opponents/EnemyCrowd.h"

namespace {

using engine::content::ErrorSink;
using engine::content::ObjectOutline;

// Depth-first search that tests the object itself before its children, so a match on the root ends
// the walk at once. Null children are skipped. The test is a plain function pointer, so a lambda
// passed here must not capture anything.
bool HasInTree(const ObjectOutline& object, bool (*test)(const ObjectOutline&)) {
    if (test(object)) return true;
    for (const ObjectOutline* child : object.children) {
        if (child && HasInTree(*child, test)) return true;
    }
    return false;
}

// Looks at one object only; ValidateBossLife hands it to HasInTree to cover a whole block. It is a
// named function so that it can be passed as a function pointer.
bool CarriesBoss(const ObjectOutline& o) { return o.HasComponent<Core::Boss::Boss>(); }

// A boss trades its life for members one for one and its bar divides by the level's bossLife: a
// boss level with less than 1 would show a broken bar and a boss that can never die.
void ValidateBossLife(const Core::Level& level, ErrorSink& errors) {
    // A level with enough life returns here, before any block outline is requested. A lower value
    // is still accepted when no block holds a boss.
    if (level.bossLife >= 1) return;
    for (const engine::Prefab& block : level.blockSequence) {
        // Empty slots in the sequence, and blocks that yield no outline, are passed over rather
        // than reported here.
        auto outline = block ? engine::content::OutlineOf(block) : nullptr;
        // The boss may sit at any depth of the block, not just on its root.
        if (outline && HasInTree(*outline, CarriesBoss)) {
            errors.Error("bossLife", fmt::format("a level with a boss (block \"{}\") needs a bossLife of at least 1, got {}",
                                                 block.GetName(), level.bossLife));
            // One error is enough, since bossLife belongs to the level and not to the block. With
            // bossLife 0 and blocks A, B (boss), C (boss), A does not match, B is named in the
            // error and C is not examined.
            return;
        }
    }
}

// The three checks are independent, so one pass can report a bad amount, a bad template and a bad
// label together. An unset template or label gives no error here; playerTemplate is marked
// Required where the field is registered.
void ValidateEnemyCrowd(const Core::EnemyCrowd& crowd, ErrorSink& errors) {
    // Zero passes; -1 is the first value refused.
    if (crowd.crowdAmount < 0) {
        errors.Error("crowdAmount", fmt::format("cannot be negative, got {}", crowd.crowdAmount));
    }
    if (auto outline = crowd.playerTemplate ? engine::content::OutlineOf(crowd.playerTemplate) : nullptr) {
        // Only the root object counts for a member template: an Enemy on a child does not satisfy
        // this check. The label below is treated differently and may carry its component anywhere
        // in its tree.
        if (!outline->HasComponent<Core::Enemy>()) {
            errors.Error("playerTemplate", fmt::format("the member template \"{}\" has no Enemy on its root object",
                                                       crowd.playerTemplate.GetName()));
        }
    }
    if (auto outline = crowd.indicator ? engine::content::OutlineOf(crowd.indicator) : nullptr) {
        // The lambda captures nothing, which lets it convert to the function pointer HasInTree
        // takes.
        if (!HasInTree(*outline, [](const ObjectOutline& o) { return o.HasComponent<UI::Indicator::EnemyCrowdIndicator>(); })) {
            errors.Error("indicator", fmt::format("the count label \"{}\" has no EnemyCrowdIndicator",
                                                  crowd.indicator.GetName()));
        }
    }
}

// Each value is checked separately, so a boss with several negative numbers gets one error per
// field. Zero is accepted for all of them.
void ValidateBoss(const Core::Boss::Boss& boss, ErrorSink& errors) {
    if (boss.attackAmount < 0) errors.Error("attackAmount", fmt::format("cannot be negative, got {}", boss.attackAmount));
    if (boss.attackRadius < 0) errors.Error("attackRadius", fmt::format("cannot be negative, got {}", boss.attackRadius));
    if (boss.moveSpeed < 0) errors.Error("moveSpeed", fmt::format("cannot be negative, got {}", boss.moveSpeed));
}

// Registers a boss kind that adds no fields or methods of its own, naming Boss as its base. T must
// derive from Core::Boss::Boss; a kind with additional fields is written out in full, as Germ is.
template <class T>
void RegisterBossKind(engine::content::TypeRegistry& registry, const char* name) {
    // The word "template" is required because the type returned by RegisterComponent<T> depends on
    // T; without it the compiler would read the "<" after Base as a comparison.
    registry.RegisterComponent<T>(name).template Base<Core::Boss::Boss>();
}

}  // namespace

// Boss names both a namespace inside Core and a class inside that namespace. The using-declaration
// for the class hides the namespace within this function, so a bare Boss below means the class. A
// name passed as a string is what the registry knows the member by, so renaming a C++ member does
// not by itself change the registered name.
void RegisterOpponentTypes(engine::content::TypeRegistry& registry) {
    using namespace Core;
    using namespace Core::Boss;
    using Core::Boss::Boss;
    using Core::Detect::BossTrigger;
    using Core::Detect::EndTrigger;
    using Core::Detect::FightingTrigger;
    using UI::Indicator::BossLifeIndicator;
    using UI::Indicator::EnemyCrowdIndicator;

    // The boss life check hangs on the level because only the level holds both bossLife and the
    // sequence of blocks it has to suit.
    registry.RegisterAsset<Level>("Level", "levels").Validate(ValidateBossLife);

    // Enemy crowds.
    registry.RegisterComponent<EnemyCrowd>("EnemyCrowd")
        .Field("playerTemplate", &EnemyCrowd::playerTemplate, engine::content::FieldFlags::Required)
        .Field("playerContainer", &EnemyCrowd::playerContainer)
        .Field("centripetalSpeed", &EnemyCrowd::centripetalSpeed)
        .Field("crowdAmount", &EnemyCrowd::crowdAmount)
        .Field("baseMaterial", &EnemyCrowd::baseMaterial)
        .Field("indicator", &EnemyCrowd::indicator)
        .Method("SpawnIndicator", &EnemyCrowd::SpawnIndicator)
        .Validate(ValidateEnemyCrowd);
    // Registered without fields, but the type still matters to content: ValidateEnemyCrowd demands
    // it on the root of a crowd's member template.
    registry.RegisterComponent<Enemy>("Enemy");
    // PlayerHitDetector is abstract, so each concrete detector registers isTriggered itself.
    registry.RegisterComponent<FightingTrigger>("FightingTrigger")
        .Field("isTriggered", &FightingTrigger::isTriggered)
        .Field("attachedEnemyCrowd", &FightingTrigger::attachedEnemyCrowd);
    // The component ValidateEnemyCrowd searches for in a crowd's indicator prefab.
    registry.RegisterComponent<EnemyCrowdIndicator>("EnemyCrowdIndicator")
        .Field("amountText", &EnemyCrowdIndicator::amountText)
        .Field("enemyCrowd", &EnemyCrowdIndicator::enemyCrowd);

    // Bosses. Attack and BossDie are what the bosses' clip events call.
    registry.RegisterComponent<Boss>("Boss")
        .Field("fightCenter", &Boss::fightCenter, engine::content::FieldFlags::Required)
        .Field("rb", &Boss::rb)
        .Field("animator", &Boss::animator)
        .Field("buildingAnimCtrl", &Boss::buildingAnimCtrl)
        .Field("fogEffects", &Boss::fogEffects)
        .Field("vfxColor", &Boss::vfxColor)
        .Field("moveSpeed", &Boss::moveSpeed)
        .Field("animatorIdleSpeed", &Boss::animatorIdleSpeed)
        .Field("attackAmount", &Boss::attackAmount)
        .Field("attackRadius", &Boss::attackRadius)
        .Method("StartFight", &Boss::StartFight)
        .Method("Fight", &Boss::Fight)
        .Method("Attack", &Boss::Attack)
        .Method("BossDie", &Boss::BossDie)
        .Method("PlayAnimation", &Boss::PlayAnimation)
        .Method("PlayParticles", &Boss::PlayParticles)
        .Method("StopParticles", &Boss::StopParticles)
        .Method("SetAttackState", &Boss::SetAttackState)
        .Method("SetIdleState", &Boss::SetIdleState)
        .Method("SetBossDieState", &Boss::SetBossDieState)
        .Method("ReAttack", &Boss::ReAttack)
        .Validate(ValidateBoss);
    // These four differ from Boss in code only as far as the registry is concerned: they bring no
    // additional fields or methods to register.
    RegisterBossKind<Bacteria>(registry, "Bacteria");
    RegisterBossKind<Fungus>(registry, "Fungus");
    RegisterBossKind<Phage>(registry, "Phage");
    RegisterBossKind<Virus>(registry, "Virus");
    // Written out instead of using RegisterBossKind because it adds animator2 to what Boss
    // registers.
    registry.RegisterComponent<Germ>("Germ").Base<Boss>().Field("animator2", &Germ::animator2);
    // Has no boss base: it refers to a germ through a Required field, and its handler is
    // registered so it can be bound by name.
    registry.RegisterComponent<GermPatch>("GermPatch")
        .Field("germ", &GermPatch::germ, engine::content::FieldFlags::Required)
        .Method("OnBossDieEventHandler", &GermPatch::OnBossDieEventHandler);
    registry.RegisterComponent<BuildingAnimCtrl>("BuildingAnimCtrl")
        .Field("cameraPos", &BuildingAnimCtrl::cameraPos)
        .Field("stopOnAwake", &BuildingAnimCtrl::stopOnAwake)
        .Field("psList", &BuildingAnimCtrl::psList)
        .Field("animatorList", &BuildingAnimCtrl::animatorList)
        .Method("StopAnimation", &BuildingAnimCtrl::StopAnimation)
        .Method("PlayAnimation", &BuildingAnimCtrl::PlayAnimation)
        .Method("MoveCamera", &BuildingAnimCtrl::MoveCamera);
    // The boss reference is Required here, whereas FightingTrigger registers its
    // attachedEnemyCrowd without that flag.
    registry.RegisterComponent<BossTrigger>("BossTrigger")
        .Field("isTriggered", &BossTrigger::isTriggered)
        .Field("attachedBoss", &BossTrigger::attachedBoss, engine::content::FieldFlags::Required);
    registry.RegisterComponent<BossLifeIndicator>("BossLifeIndicator")
        .Field("progressor", &BossLifeIndicator::progressor);

    // The blood tunnel. OnDoorOpened is the event at the end of the door's opening clip.
    registry.RegisterComponent<BloodTunnel>("BloodTunnel")
        .Field("entryPoint", &BloodTunnel::entryPoint, engine::content::FieldFlags::Required)
        .Field("tunnel", &BloodTunnel::tunnel, engine::content::FieldFlags::Required)
        .Field("tunnelCenter", &BloodTunnel::tunnelCenter, engine::content::FieldFlags::Required)
        .Field("flowSpeed", &BloodTunnel::flowSpeed)
        .Field("centripetalSpeed", &BloodTunnel::centripetalSpeed)
        .Method("OpenDoor", &BloodTunnel::OpenDoor)
        .Method("CloseDoor", &BloodTunnel::CloseDoor)
        .Method("OnDoorOpened", &BloodTunnel::OnDoorOpened)
        .Method("IncreaseCentripetalSpeed", &BloodTunnel::IncreaseCentripetalSpeed);
    // Registers isTriggered itself for the same reason as the other detectors, and cannot do
    // without its tunnel reference.
    registry.RegisterComponent<EndTrigger>("EndTrigger")
        .Field("isTriggered", &EndTrigger::isTriggered)
        .Field("bloodTunnel", &EndTrigger::bloodTunnel, engine::content::FieldFlags::Required);
}
