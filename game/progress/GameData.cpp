#include "game/progress/GameData.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferenceStore.h"
#include "game/analytics/TrackingProxy.h"
#include "game/island/IslandScreens.h"
#include "game/progress/JsonHelper.h"

namespace {

constexpr const char* kLevelKey = "Level";
constexpr const char* kPointKey = "Point";
constexpr const char* kCountKey = "Count";
constexpr const char* kStartCellsKey = "StartCells";
constexpr const char* kUnlockedKey = "UnlockedBodyParts";

struct Progress {
    int level = 1;
    int point = 0;
    int count = 0;
    int startCells = 1;
    std::vector<BodyPart> unlocked;
};

Progress g_progress;
engine::PreferenceStore* g_store = nullptr;

void WriteInt(const char* key, int value) {
    if (!g_store) return;
    if (!g_store->SetInt(key, value))
        engine::Log::Warning("progress: could not store \"{}\" = {}", key, value);
}

void ReadInt(engine::PreferenceStore& store, const char* key, int& target) {
    if (std::optional<int> stored = store.GetInt(key)) {
        target = *stored;
    } else if (store.HasKey(key)) {
        engine::Log::Warning("progress: \"{}\" does not hold a number; keeping {}", key, target);
    }
}

}  // namespace

engine::Ref<GameData> GameData::Instance;

void GameData::Awake() {
    Instance = this;
    Load(GetWorld().GetStore());
}

void GameData::OnDestroy() {
    if (g_store == &GetWorld().GetStore()) g_store = nullptr;
}

int GameData::Level() {
    return g_progress.level;
}
void GameData::SetLevel(int value) {
    g_progress.level = value;
    WriteInt(kLevelKey, value);
}
int GameData::Point() {
    return g_progress.point;
}
void GameData::SetPoint(int value) {
    g_progress.point = value;
    WriteInt(kPointKey, value);
}
int GameData::Count() {
    return g_progress.count;
}
void GameData::SetCount(int value) {
    g_progress.count = value;
    WriteInt(kCountKey, value);
}
int GameData::StartCells() {
    return g_progress.startCells;
}
void GameData::SetStartCells(int value) {
    g_progress.startCells = value;
    WriteInt(kStartCellsKey, value);
}

const std::vector<BodyPart>& GameData::UnlockedBodyParts() {
    return g_progress.unlocked;
}

bool GameData::IsUnlocked(BodyPart part) {
    const auto& list = g_progress.unlocked;
    return std::find(list.begin(), list.end(), part) != list.end();
}

void GameData::UnlockPart(BodyPart part) {
    if (IsUnlocked(part)) return;
    g_progress.unlocked.push_back(part);
    if (g_store && !g_store->SetString(kUnlockedKey, Misc::JsonHelper::ToJson(g_progress.unlocked))) {
        engine::Log::Warning("progress: could not store \"{}\"", kUnlockedKey);
    }
    if (Island::IslandUi* island = Island::IslandUi::Instance.Get()) island->UpdateBalance();
    Tracking::TrackingProxy::Track("Mini Consumption", fmt::format("level : {0} count : {1} type : {2}",
                                                                   Level(), Count(), ToString(part)));
}

engine::PreferenceStore* GameData::Store() {
    return g_store;
}

void GameData::Load(engine::PreferenceStore& store) {
    g_store = &store;
    ReadInt(store, kLevelKey, g_progress.level);
    ReadInt(store, kPointKey, g_progress.point);
    ReadInt(store, kCountKey, g_progress.count);
    ReadInt(store, kStartCellsKey, g_progress.startCells);

    const std::string text = store.GetString(kUnlockedKey, "");
    if (text.empty()) {
        if (store.HasKey(kUnlockedKey) && !store.GetString(kUnlockedKey)) {
            engine::Log::Warning("progress: \"{}\" does not hold a text; treated as absent", kUnlockedKey);
        }
        return;
    }
    std::optional<std::vector<BodyPart>> parsed = Misc::JsonHelper::FromJson(text);
    if (!parsed) {
        engine::Log::Warning("progress: \"{}\" cannot be read ({}); treated as absent", kUnlockedKey, text);
        return;
    }
    // The list never holds a part twice; a damaged text that does keeps the first occurrence.
    std::vector<BodyPart> unique;
    for (BodyPart part : *parsed) {
        if (std::find(unique.begin(), unique.end(), part) == unique.end()) unique.push_back(part);
    }
    g_progress.unlocked = std::move(unique);
}

void GameData::ResetForTests() {
    g_progress = Progress{};
    g_store = nullptr;
}
