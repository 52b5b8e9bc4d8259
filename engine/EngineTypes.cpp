/*
 * Fills a type registry with the engine's component types and connects a world to a content
 * library. Connecting loads the sound databases, gives the world its scene source, routes clip
 * events to registered methods and lets world-space UI project through the main camera. The world
 * then keeps pointers into the library and its registry instead of copies.
 */
#include "engine/EngineTypes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "engine/anim/AnimTypes.h"
#include "engine/anim/Animator.h"
#include "engine/audio/SoundService.h"
#include "engine/camera/Camera.h"
#include "engine/content/JsonText.h"
#include "engine/content/Library.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void RegisterEngineTypes(content::TypeRegistry& registry) {
    RegisterPhysicsTypes(registry);
    RegisterRenderTypes(registry);
    RegisterAnimTypes(registry);
    RegisterFxTypes(registry);
    RegisterCameraTypes(registry);
    ui::RegisterUiTypes(registry);
}

namespace {

// Every content/sounds/*.json is a sound database; a bad file is reported and skipped.
void LoadSoundDatabases(World& world, const std::filesystem::path& root) {
    // With an error code, a content root that has no sounds folder is simply skipped instead of
    // throwing.
    std::error_code ec;
    std::filesystem::path dir = root / "sounds";
    if (!std::filesystem::is_directory(dir, ec)) return;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting makes the databases load in the same order
    // on every machine.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        std::optional<nlohmann::ordered_json> json =
            content::ParseJsonText<nlohmann::ordered_json>(text.str(), error);
        SoundDatabase db;
        if (!json) {
            Log::Error("{}: {}", file.string(), error);
        } else if (!ParseSoundDatabase(*json, db, error)) {
            Log::Error("{}: {}", file.string(), error);
        } else {
            world.GetSubsystem<SoundService>().AddDatabase(std::move(db));
        }
    }
}

}  // namespace

void ConnectWorldToContent(World& world, const content::Library& library) {
    LoadSoundDatabases(world, library.Root());
    // The deleter does nothing, because the caller owns the library and the world only borrows it.
    world.SetSceneProvider(std::shared_ptr<const SceneProvider>(&library, [](const SceneProvider*) {}));
    world.GetSubsystem<AnimatorSystem>().SetEventDispatcher(
        MakeRegisteredMethodDispatcher(library.Registry()));
    World* w = &world;
    // The main camera is looked up on each call, so the projection follows a camera change.
    // Without a camera, x and y pass through unchanged with depth 1.
    world.GetSubsystem<ui::UiSystem>().SetDefaultWorldCamera([w](const Vector3& p) {
        Camera* cam = Camera::Main(*w);
        return cam ? cam->WorldToScreenPoint(p) : Vector3(p.x, p.y, 1.0f);
    });
}

}  // namespace engine
