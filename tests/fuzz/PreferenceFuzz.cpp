// libFuzzer target: stored progress of any shape. The first byte picks the form:
//   0: the values under the game's keys (absent, an int or any text each), loaded by the progress
//      and the cell spawners, then played on: a run start, a victory, a purchase, a claim;
//   1: the bytes of the store's file itself, opened as the game opens it.
// After loading, the progress must hold what play can produce (a level and start cells of at
// least 1, no negative coins or counts); anything else aborts as a finding.
//
//     build/fuzz/tests/fuzz/fuzz_prefs tests/fuzz/corpus/prefs

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/MemoryPreferenceStore.h"
#include "engine/platform/SqlitePreferenceStore.h"
#include "engine/platform/WallClock.h"
#include "game/island/CellSpawner.h"
#include "game/progress/BodyPart.h"
#include "game/progress/GameData.h"
#include "game/progress/JsonHelper.h"

namespace {

namespace fs = std::filesystem;

const char* const kIntKeys[] = {"Level", "Point", "Count", "StartCells"};
const BodyPart kParts[] = {BodyPart::Stomach, BodyPart::Heart, BodyPart::Lungs,
                           BodyPart::Ear,     BodyPart::Eye,   BodyPart::Brains};

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "progress after loading breaks: %s\n", what);
    std::abort();
}

void CheckProgress() {
    Require(GameData::Level() >= 1, "Level >= 1");
    Require(GameData::Point() >= 0, "Point >= 0");
    Require(GameData::Count() >= 0, "Count >= 0");
    Require(GameData::StartCells() >= 1 && GameData::StartCells() <= 10000, "1 <= StartCells <= 10000");
}

/// What play does with the loaded values: each change saturates instead of overflowing.
void PlayOn(FuzzedDataProvider& in) {
    GameData::SetCount(GameData::SaturatingAdd(GameData::Count(), 1));
    const int reward = in.ConsumeIntegralInRange(0, std::numeric_limits<int>::max());
    GameData::SetLevel(GameData::SaturatingAdd(GameData::Level(), 1));
    GameData::SetPoint(GameData::SaturatingAdd(GameData::Point(), reward));
    GameData::UnlockPart(kParts[in.ConsumeIntegralInRange<size_t>(0, 5)]);
    GameData::SetStartCells(
        GameData::SaturatingAdd(GameData::StartCells(), in.ConsumeIntegralInRange(0, 30)));
}

void StoredValues(FuzzedDataProvider& in) {
    auto store = std::make_unique<engine::MemoryPreferenceStore>();
    auto put = [&](const std::string& key) {
        switch (in.ConsumeIntegralInRange(0, 2)) {
            case 0:
                break;
            case 1:
                store->SetInt(key, in.ConsumeIntegral<int>());
                break;
            default:
                store->SetString(key, in.ConsumeRandomLengthString(256));
                break;
        }
    };
    for (const char* key : kIntKeys) put(key);
    put("UnlockedBodyParts");
    for (BodyPart part : kParts) put(Island::SpawnRecord::KeyFor(part));
    const std::string spawnTime = in.ConsumeRandomLengthString(24);
    auto start = engine::DateTime::Parse(spawnTime);

    // The readers on their own.
    for (BodyPart part : kParts) {
        const std::string text = store->GetString(Island::SpawnRecord::KeyFor(part), "");
        if (auto record = Island::SpawnRecord::FromJson(text)) (void)record->ToJson();
    }
    if (auto parts = Misc::JsonHelper::FromJson(store->GetString("UnlockedBodyParts", ""))) {
        (void)Misc::JsonHelper::ToJson(*parts);
    }

    // The progress and the spawners as the game loads them, on a clock anywhere in time.
    engine::WorldConfig config;
    config.store = std::move(store);
    config.clock = std::make_unique<engine::ManualWallClock>(
        start ? *start : *engine::DateTime::Parse("06/01/2025 10:00:00"));
    auto* clock = static_cast<engine::ManualWallClock*>(config.clock.get());
    engine::World world(std::move(config));
    GameData::ResetForTests();
    GameData::Load(world.GetStore());
    CheckProgress();
    for (BodyPart part : kParts) {
        auto* spawner = world.CreateGameObject("Spawner")->AddComponent<Island::CellSpawner>();
        spawner->bodyPart = part;
    }
    for (int i = 0; i < 3; ++i) {
        world.Tick(0.02f);
        clock->Advance(in.ConsumeFloatingPointInRange(0.0, 1e6));
    }
    PlayOn(in);
    GameData::ResetForTests();
}

void StoreFile(FuzzedDataProvider& in) {
    static const fs::path dir =
        fs::temp_directory_path() / ("cellstorm-fuzz-prefs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    std::ofstream(dir / "prefs.sqlite", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string error;
    if (auto store = engine::SqlitePreferenceStore::Open(dir / "prefs.sqlite", &error)) {
        GameData::ResetForTests();
        GameData::Load(*store);
        CheckProgress();
        FuzzedDataProvider none(nullptr, 0);
        PlayOn(none);
        GameData::ResetForTests();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    FuzzedDataProvider in(data, size);
    if (in.ConsumeIntegralInRange(0, 1) == 0) {
        StoredValues(in);
    } else {
        StoreFile(in);
    }
    return 0;
}
