// The frame that saves: what a run start or a level end costs the game's thread when it stores its
// progress (two values in one batch) in the on-disk preference store, and a lone write.
//
//     build/release/bench/save_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/platform/SqlitePreferenceStore.h"

namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const char* name) {
    fs::path dir = fs::temp_directory_path() /
                   (std::string("cellstorm-bench-") + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A level end: the next level and its reward, saved together.
void BM_LevelEndSave(benchmark::State& state) {
    const fs::path dir = FreshDir("level-end");
    auto store = engine::SqlitePreferenceStore::Open(dir / "prefs.sqlite");
    int level = 1;
    int point = 0;
    for (auto _ : state) {
        engine::PreferenceStore::Batch frame(*store);
        store->SetInt("Level", ++level);
        store->SetInt("Point", point += 83);
    }
    store.reset();
    fs::remove_all(dir);
}
BENCHMARK(BM_LevelEndSave)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A spawn record written by itself (a spawner producing a cell).
void BM_SingleRecordSave(benchmark::State& state) {
    const fs::path dir = FreshDir("record");
    auto store = engine::SqlitePreferenceStore::Open(dir / "prefs.sqlite");
    int amount = 0;
    for (auto _ : state) {
        store->SetString("StomachRecord",
                         "{\"bodyPart\":0,\"spawnTime\":\"12/18/2024 21:05:07\",\"amount\":" +
                             std::to_string(++amount % 6) + "}");
    }
    store.reset();
    fs::remove_all(dir);
}
BENCHMARK(BM_SingleRecordSave)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
