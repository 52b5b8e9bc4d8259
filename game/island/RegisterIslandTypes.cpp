/*
 * Makes the island components known to the content system by binding field and method names to C++
 * members. It also supplies the codec for one body part's settings, which works in two stages:
 * Parse turns JSON into a plain record, then Build or BuildDetached turns that record into a
 * BodyPartConfig. Range rules are kept apart from parsing, in validators that look at the built
 * component. RegisterIslandTypes is the entry point and does its work once per registry.
 */
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/content/Errors.h"
#include "engine/content/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ProgressBar.h"
#include "game/GameTypes.h"
#include "game/island/BodyIsland.h"
#include "game/island/Cell.h"
#include "game/island/CellSpawner.h"
#include "game/island/IslandCamera.h"
#include "game/island/IslandContent.h"
#include "game/island/IslandScreens.h"

namespace engine::content {

// Goes through the keys that are present and collects errors rather than stopping at the first bad
// field. A key that is left out is no error: its value stays at the default in Parsed, and
// CheckConfigs judges the numbers separately.
bool FieldCodec<Island::BodyPartConfig>::Parse(const Json& json, ParseContext& ctx, Parsed& out) {
    // Used for the spelling hint alone, so a new field needs a branch in the loop as well as a
    // name here.
    static const std::vector<std::string> kKeys{"building", "tip", "unlockLevel", "unlockPoint"};
    if (!json.is_object()) {
        return WrongType(ctx, "an object with \"building\", \"tip\", \"unlockLevel\" and \"unlockPoint\"", json);
    }
    bool ok = true;
    out = Parsed{};
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& key = it.key();
        // Puts the key into the error path while its value is parsed, and ends with this pass of
        // the loop.
        auto scope = ctx.Enter(std::string_view(key));
        if (key == "building") {
            // Parse stands before "&& ok" so that it runs even after an earlier failure; the other
            // way round, one bad field would hide the errors in those after it.
            ok = FieldCodec<Ref<GameObject>>::Parse(it.value(), ctx, out.building) && ok;
        } else if (key == "tip") {
            ok = FieldCodec<Ref<GameObject>>::Parse(it.value(), ctx, out.tip) && ok;
        } else if (key == "unlockLevel") {
            ok = FieldCodec<int>::Parse(it.value(), ctx, out.unlockLevel) && ok;
        } else if (key == "unlockPoint") {
            ok = FieldCodec<int>::Parse(it.value(), ctx, out.unlockPoint) && ok;
        } else {
            ctx.Error("unknown body part field \"" + key + "\"" + DidYouMean(key, kKeys));
            ok = false;
        }
    }
    return ok;
}

// The two references need the build context to be turned into objects, so they go through their
// own codec; the numbers are final after Parse and are just copied.
void FieldCodec<Island::BodyPartConfig>::Build(const Parsed& parsed, BuildContext& ctx, Island::BodyPartConfig& out) {
    FieldCodec<Ref<GameObject>>::Build(parsed.building, ctx, out.building);
    FieldCodec<Ref<GameObject>>::Build(parsed.tip, ctx, out.tip);
    out.unlockLevel = parsed.unlockLevel;
    out.unlockPoint = parsed.unlockPoint;
}

// There is no BuildContext here, so building and tip stay as a fresh BodyPartConfig has them and
// just the two numbers carry over.
void FieldCodec<Island::BodyPartConfig>::BuildDetached(const Parsed& parsed, Island::BodyPartConfig& out) {
    out = Island::BodyPartConfig{};
    out.unlockLevel = parsed.unlockLevel;
    out.unlockPoint = parsed.unlockPoint;
}

}  // namespace engine::content

namespace {

// Both limits are tested for each entry, so one body part can give two errors. Level 1 with 0
// points passes; level 0 or -1 points is reported with the part's name in the message.
void CheckConfigs(const std::map<BodyPart, Island::BodyPartConfig>& configs, engine::content::ErrorSink& errors) {
    for (const auto& [part, config] : configs) {
        if (config.unlockLevel < 1) {
            errors.Error("Configs", std::string(ToString(part)) + ": unlockLevel must be at least 1");
        }
        if (config.unlockPoint < 0) {
            errors.Error("Configs", std::string(ToString(part)) + ": unlockPoint must not be negative");
        }
    }
}

}  // namespace

void RegisterIslandTypes(engine::content::TypeRegistry& registry) {
    using namespace Island;
    // Registering twice is harmless: the fields are there already (a second Field call would throw).
    if (registry.FindComponent(typeid(BodyIsland))) return;

    // BodyIsland stands for the whole set in the check above: once it is found, none of the
    // registrations below run again.
    registry.RegisterComponent<BodyIsland>("BodyIsland")
        .Field("playerCell", &BodyIsland::playerCell, engine::content::FieldFlags::Required)
        .Field("claimVfx", &BodyIsland::claimVfx)
        .Field("cellContainer", &BodyIsland::cellContainer, engine::content::FieldFlags::Required)
        .Field("Configs", &BodyIsland::Configs)
        .Field("cellSpawners", &BodyIsland::cellSpawners)
        .Field("wayPoints", &BodyIsland::wayPoints)
        .Method("InitIsland", &BodyIsland::InitIsland)
        .Method("ClaimCell", &BodyIsland::ClaimCell)
        .Validate([](const BodyIsland& island, engine::content::ErrorSink& errors) {
            CheckConfigs(island.Configs, errors);
        });

    // BiHelper holds a Configs map of its own, so the same limits are applied to it separately.
    registry.RegisterComponent<BiHelper>("BiHelper")
        .Field("Configs", &BiHelper::Configs)
        .Validate([](const BiHelper& helper, engine::content::ErrorSink& errors) { CheckConfigs(helper.Configs, errors); });

    registry.RegisterComponent<CellSpawner>("CellSpawner")
        .Field("bodyPart", &CellSpawner::bodyPart, engine::content::FieldFlags::Required)
        .Field("amountText", &CellSpawner::amountText)
        .Field("progressBar", &CellSpawner::progressBar)
        .Field("tipText", &CellSpawner::tipText)
        .Method("ResetSpawner", &CellSpawner::ResetSpawner);

    registry.RegisterComponent<WayPoint>("WayPoint").Field("linkedPoints", &WayPoint::linkedPoints);

    registry.RegisterComponent<Cell>("Cell")
        .Field("speed", &Cell::speed)
        .Field("rotateSpeed", &Cell::rotateSpeed)
        .Field("targetWayPoint", &Cell::targetWayPoint)
        .Validate([](const Cell& cell, engine::content::ErrorSink& errors) {
            // Zero passes both checks; values below it are reported.
            if (cell.speed < 0) errors.Error("speed", "must not be negative");
            if (cell.rotateSpeed < 0) errors.Error("rotateSpeed", "must not be negative");
        });

    registry.RegisterComponent<IslandCamera>("IslandCamera");

    registry.RegisterComponent<IslandUi>("IslandUi")
        .Field("balanceText", &IslandUi::balanceText)
        .Field("cellAmount", &IslandUi::cellAmount)
        .Field("claimButton", &IslandUi::claimButton)
        .Field("backButton", &IslandUi::backButton)
        .Field("islandColor", &IslandUi::islandColor)
        .Field("originColor", &IslandUi::originColor)
        .Method("InitData", &IslandUi::InitData)
        .Method("UpdateBalance", &IslandUi::UpdateBalance)
        .Method("ClaimAll", &IslandUi::ClaimAll)
        .Method("LoadScene", &IslandUi::LoadScene)
        .Method("UnloadScene", &IslandUi::UnloadScene);

    // RefreshIslandButton, RefreshStartButton and RefreshSettings are not bound by name here; they
    // run from RefreshData, and from Update or the toggles.
    registry.RegisterComponent<MenuUi>("MenuUi")
        .Field("levelText", &MenuUi::levelText)
        .Field("balanceText", &MenuUi::balanceText)
        .Field("progressBar", &MenuUi::progressBar)
        .Field("cloverTip", &MenuUi::cloverTip)
        .Field("cellTip", &MenuUi::cellTip)
        .Field("islandButton", &MenuUi::islandButton)
        .Field("startButton", &MenuUi::startButton)
        .Field("soundCaption", &MenuUi::soundCaption)
        .Field("vibrationCaption", &MenuUi::vibrationCaption)
        .Method("RefreshData", &MenuUi::RefreshData)
        .Method("ToggleSound", &MenuUi::ToggleSound)
        .Method("ToggleVibration", &MenuUi::ToggleVibration)
        .Method("UpdateClaimedCells", &MenuUi::UpdateClaimedCells);
}
