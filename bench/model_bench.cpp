// Reading the shipped models at start-up: every content/models/*.glb through the glTF loader, as
// the content check does when the game starts (the files are read once per start).
//
//   BM_LoadShippedModels  all of them, one after another; counters: files, vertices.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/Model.h"

namespace {

void BM_LoadShippedModels(benchmark::State& state) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(CELLSTORM_CONTENT_DIR) / "models")) {
        if (entry.path().extension() == ".glb") files.push_back(entry.path());
    }
    size_t vertices = 0;
    for (auto _ : state) {
        vertices = 0;
        for (const auto& file : files) {
            std::string error;
            engine::ModelRef model = engine::LoadModelFile(file, error);
            if (!model) {
                state.SkipWithError((file.string() + ": " + error).c_str());
                return;
            }
            vertices += model->vertices.size();
            benchmark::DoNotOptimize(model);
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_LoadShippedModels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
