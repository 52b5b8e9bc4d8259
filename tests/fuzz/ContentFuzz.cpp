// libFuzzer target: any bytes as a content file next to the shipped content. The first byte picks
// what the file is (a prefab, a scene or a level); the rest is the file. It is parsed and validated
// like every file at start-up, and when it is valid it is built, inactive, in a world (the same dry
// run the game makes before its first frame). Any crash, sanitizer report or exception escaping is
// a finding.
//
//     build/fuzz/tests/fuzz/fuzz_content tests/fuzz/corpus/content

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "game/GameTypes.h"
#include "game/level/Level.h"

namespace {

namespace fs = std::filesystem;

/// A private copy of the shipped content and the game's registry, made once per process.
struct Fixture {
    fs::path root;
    engine::content::TypeRegistry registry;

    Fixture() {
        root =
            fs::temp_directory_path() / ("cellstorm-fuzz-content-" + std::to_string(::getpid())) / "content";
        fs::remove_all(root.parent_path());
        fs::create_directories(root.parent_path());
        fs::copy(CELLSTORM_CONTENT_DIR, root, fs::copy_options::recursive);
        fs::create_directories(root / "prefabs" / "fuzz");
        engine::RegisterEngineTypes(registry);
        RegisterGameTypes(registry);
        engine::Log::SetConsoleEnabled(false);
    }
};

Fixture& Shared() {
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void WriteFile(const fs::path& file, const uint8_t* data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

/// Builds a template under an inactive holder, so nothing of it awakes, then lets the world go.
void DryRun(const engine::Prefab& prefab) {
    engine::World world;
    engine::Scene& scene = world.CreateScene("fuzz");
    engine::GameObject* holder = world.CreateGameObject("holder", nullptr, &scene);
    holder->SetActive(false);
    world.Instantiate(prefab, &holder->transform());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Fixture& f = Shared();
    const int kind = data[0] % 3;
    const char* relative = kind == 0   ? "prefabs/fuzz/input.json"
                           : kind == 1 ? "scenes/fuzz_input.json"
                                       : "levels/fuzz_input.json";
    WriteFile(f.root / relative, data + 1, size - 1);
    engine::content::Library library(f.root, f.registry);
    if (kind == 0) {
        std::vector<std::string> errors;
        engine::Prefab prefab = library.GetPrefab("fuzz/input", errors);
        if (prefab) DryRun(prefab);
    } else if (kind == 1) {
        std::string error;
        if (auto source = library.LoadScene("fuzz_input", error)) {
            engine::World world;
            engine::Scene& scene = world.CreateScene("fuzz");
            engine::GameObject* holder = world.CreateGameObject("holder", nullptr, &scene);
            holder->SetActive(false);
            source->Build(world, scene, &holder->transform());
        }
    } else {
        std::vector<std::string> errors;
        library.GetAssetRecord(typeid(Core::Level), "fuzz_input", &errors);
    }
    std::error_code ec;
    fs::remove(f.root / relative, ec);
    return 0;
}
