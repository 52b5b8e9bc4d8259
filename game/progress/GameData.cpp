/*
 * Holds the player's progress in one process-wide record and mirrors each change to the preference
 * store. Load attaches the store, reads the values over those in memory and corrects impossible
 * ones; from then on the setters update memory first and the store second. The record outlives the
 * GameData behaviour, while the store pointer is dropped when its world's behaviour is destroyed.
 * Before Load, or after that, changes are kept in memory only.
 */
#include "game/progress/GameData.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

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
// Cells the island can hand over between two runs come nowhere near this (two a minute at most).
constexpr int kMaxStartCells = 10000;

// The defaults are a new player's progress, and they stand for any key the store does not have.
struct Progress {
    int level = 1;
    int point = 0;
    int count = 0;
    int startCells = 1;
    std::vector<BodyPart> unlocked;
};

Progress g_progress;
// Not owned. Null means that writes are skipped.
engine::PreferenceStore* g_store = nullptr;

// A store that cannot be written (read-only, a full disk) is reported by the store itself; the
// progress says so once rather than on every change.
bool g_writeFailureReported = false;

// A failed write does not undo the value in memory, so play goes on with the new value. The flag
// is shared by all integer keys: after a failure on one, a failure on another stays silent.
void WriteInt(const char* key, int value) {
    if (!g_store) return;
    if (!g_store->SetInt(key, value) && !g_writeFailureReported) {
        g_writeFailureReported = true;
        engine::Log::Warning("progress: could not store \"{}\" = {}; later failures are not reported", key,
                             value);
    }
}

// Stored values no play produces (a hand-edited or damaged save) are put right when loaded.
void AtLeast(const char* key, int& value, int minimum) {
    if (value >= minimum) return;
    engine::Log::Warning("progress: stored \"{}\" is {}; using {}", key, value, minimum);
    value = minimum;
}

// Leaves target alone when the key is absent or holds something else, so the value already in
// memory survives. Only the second case is logged, since an absent key is normal for a new player.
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
    // Detaches only from this world's own store. If another world's GameData has loaded in the
    // meantime, its store stays attached.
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
    // Keeps the list free of duplicates and makes a repeated unlock silent: no write, no refresh
    // and no event.
    if (IsUnlocked(part)) return;
    g_progress.unlocked.push_back(part);
    // The whole list is rewritten under one key, in the order of unlocking.
    if (g_store && !g_store->SetString(kUnlockedKey, Misc::JsonHelper::ToJson(g_progress.unlocked))) {
        engine::Log::Warning("progress: could not store \"{}\"", kUnlockedKey);
    }
    // Comes after the list has changed, so the island screen refreshes with the part already
    // unlocked. Without an island screen this step is skipped.
    if (Island::IslandUi* island = Island::IslandUi::Instance.Get()) island->UpdateBalance();
    Tracking::TrackingProxy::Track("Mini Consumption", fmt::format("level : {0} count : {1} type : {2}",
                                                                   Level(), Count(), ToString(part)));
}

// Addition can overflow only when both numbers have the same sign, so the sign of amount tells
// which limit was passed: 2147483600 + 100 gives 2147483647, and -2147483600 + -100 gives
// -2147483648.
int GameData::SaturatingAdd(int value, int amount) {
    int sum = 0;
    if (!__builtin_add_overflow(value, amount, &sum)) return sum;
    return amount > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

// The batch is bound to the store attached at this moment, so create it after Load and before the
// writes it should group.
GameData::SaveTogether::SaveTogether() : m_batch(g_store) {}

engine::PreferenceStore* GameData::Store() {
    return g_store;
}

void GameData::Load(engine::PreferenceStore& store) {
    // Attached before reading, so setters write to this store even when the unlocked list below
    // turns out unreadable and Load returns early.
    g_store = &store;
    ReadInt(store, kLevelKey, g_progress.level);
    ReadInt(store, kPointKey, g_progress.point);
    ReadInt(store, kCountKey, g_progress.count);
    ReadInt(store, kStartCellsKey, g_progress.startCells);
    // Runs after all four reads, so values left over in memory are checked as well as stored ones.
    AtLeast(kLevelKey, g_progress.level, 1);
    AtLeast(kPointKey, g_progress.point, 0);
    AtLeast(kCountKey, g_progress.count, 0);
    AtLeast(kStartCellsKey, g_progress.startCells, 1);
    if (g_progress.startCells > kMaxStartCells) {
        // More members than a crowd can hold would stall the level's set-up for good.
        engine::Log::Warning("progress: stored \"{}\" is {}; using {}", kStartCellsKey, g_progress.startCells,
                             kMaxStartCells);
        // Corrected in memory only; the store keeps its number until SetStartCells is next called.
        g_progress.startCells = kMaxStartCells;
    }

    const std::string text = store.GetString(kUnlockedKey, "");
    // An empty text leaves the list in memory as it is. The inner check separates a value of
    // another type, which is logged, from a missing key or a text that really is empty.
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
    // Keeps the order of first appearance: Heart, Stomach, Heart becomes Heart, Stomach.
    for (BodyPart part : *parsed) {
        if (std::find(unique.begin(), unique.end(), part) == unique.end()) unique.push_back(part);
    }
    g_progress.unlocked = std::move(unique);
}

// Detaches the store without writing to it, so what a test has saved there remains.
void GameData::ResetForTests() {
    g_progress = Progress{};
    g_store = nullptr;
    g_writeFailureReported = false;
}
