/*
 * Describes levels and the level manager to the content system: which names map to which members,
 * and which values are accepted. The enum names and the sky codec serve two field types that need
 * their own reading, and ValidateBlocks applies to a level's templates the rule that BuildBlocks
 * depends on. Errors are reported under the key or index where they occur, and checking goes on
 * where it can, so one load can show several of them.
 */
#include <fmt/format.h>

#include "engine/content/TypeRegistry.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/GameTypes.h"
#include "game/level/Level.h"
#include "game/level/LevelManager.h"

namespace engine::content {
template <>
struct EnumNames<Core::BackgroundView> {
    using View = Core::BackgroundView;
    static constexpr std::string_view typeName = "BackgroundView";
    // These strings are the spelling that content uses, so a new view needs an entry here before
    // content can name it.
    static constexpr std::pair<std::string_view, View> values[] = {
        {"WaterGreen", View::WaterGreen}, {"WaterRed", View::WaterRed},
        {"Bubbles", View::Bubbles},       {"CristalStones", View::CristalStones},
        {"Spike", View::Spike},           {"WireFrame", View::WireFrame}};
};

/// {"color": [r, g, b(, a)]} for one colour, {"horizon": [...], "top": [...]} for a gradient.
template <>
struct FieldCodec<Core::SkyboxMaterial> : ValueCodec<Core::SkyboxMaterial> {
    static bool Parse(const Json& json, ParseContext& ctx, Core::SkyboxMaterial& out) {
        out = {};
        // Null is accepted and leaves set false, which makes SetEnvironment pass over the sky.
        if (json.is_null()) return true;
        if (!json.is_object()) return WrongType(ctx, "an object with \"color\", or \"horizon\" and \"top\"", json);
        bool ok = true;
        for (auto it = json.begin(); it != json.end(); ++it) {
            // Unknown keys are reported before the shape of the sky is judged, and the loop goes
            // on, so several misspellings show up together.
            if (it.key() != "color" && it.key() != "horizon" && it.key() != "top") {
                auto scope = ctx.Enter(std::string_view(it.key()));
                ctx.Error("unknown key; a sky has \"color\", or \"horizon\" and \"top\"");
                ok = false;
            }
        }
        // Must be called just for keys known to be present: json is const, so indexing cannot add
        // a missing one. The contains checks below come first for that reason.
        auto read = [&](const char* key, Color& color) {
            auto scope = ctx.Enter(key);
            ok = FieldCodec<Color>::Parse(json[key], ctx, color) && ok;
        };
        const bool solid = json.contains("color");
        const bool gradient = json.contains("horizon") || json.contains("top");
        // Equal flags mean neither form or both: {} gives false and false, "color" with "top"
        // gives true and true, and both are refused. A lone "top" gets past this test and is
        // caught by the branch below.
        if (solid == gradient) {
            ctx.Error("give either \"color\", or both \"horizon\" and \"top\"");
            return false;
        }
        if (solid) {
            read("color", out.color);
        } else if (!json.contains("horizon") || !json.contains("top")) {
            ctx.Error("a gradient sky needs both \"horizon\" and \"top\"");
            return false;
        } else {
            read("horizon", out.horizonColor);
            read("top", out.topColor);
        }
        // Set even when a colour failed to parse, so the return value, not this flag, tells
        // whether the sky was read correctly.
        out.set = true;
        out.gradient = gradient;
        return ok;
    }
};
}  // namespace engine::content

namespace {
// A block is placed by the bounds of the mesh renderer on its root: without one it cannot be laid.
void ValidateBlocks(const Core::Level& level, engine::content::ErrorSink& errors) {
    auto scope = errors.Enter("blockSequence");
    for (size_t i = 0; i < level.blockSequence.size(); ++i) {
        const engine::Prefab& block = level.blockSequence[i];
        auto element = errors.Enter(i);
        if (!block) {
            errors.Error("a block template is needed here");
            continue;
        }
        auto outline = engine::content::OutlineOf(block);
        // A template that yields no outline is passed over without an error here; BuildBlocks
        // still tests the created object and stops the track if it has no renderer.
        if (outline && !outline->HasComponent<engine::MeshRenderer>()) {
            errors.Error(fmt::format("block template \"{}\" has no MeshRenderer on its root object", block.GetName()));
        }
    }
}
}  // namespace

void RegisterLevelTypes(engine::content::TypeRegistry& registry) {
    using Core::Level;
    using Core::LevelManager;
    registry.RegisterAsset<Level>("Level", "levels")
        .Field("name", &Level::name)
        .Field("bossLife", &Level::bossLife)
        .Field("blockSequence", &Level::blockSequence)
        .Field("skyboxMaterial", &Level::skyboxMaterial)
        .Field("enableFog", &Level::enableFog)
        .Field("fogColor", &Level::fogColor)
        .Field("fogRange", &Level::fogRange)
        .Field("backgroundView", &Level::backgroundView)
        .Field("groundColor", &Level::groundColor)
        .Validate(ValidateBlocks);

    registry.RegisterComponent<LevelManager>("LevelManager")
        .Field("blockContainer", &LevelManager::blockContainer, engine::content::FieldFlags::Required)
        .Field("groundMaterial", &LevelManager::groundMaterial)
        .Field("BackgroundViewMap", &LevelManager::BackgroundViewMap)
        .Field("levels", &LevelManager::levels)
        .Field("lastBlockEndPos", &LevelManager::lastBlockEndPos)
        .Method("LoadLevel", &LevelManager::LoadLevel)
        .Method("RebuildLevel", &LevelManager::RebuildLevel)
        .Validate([](const LevelManager& manager, engine::content::ErrorSink& errors) {
            // LoadLevel builds nothing from an empty list, so the gap is reported here against the
            // field that has to be filled.
            if (manager.levels.empty()) errors.Error("levels", "at least one level asset is needed");
        });
}
