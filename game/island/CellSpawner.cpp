#include "game/island/CellSpawner.h"

#include <algorithm>
#include <optional>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferenceStore.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ProgressBar.h"
#include "game/island/BodyIsland.h"

namespace Island {

namespace {

constexpr int64_t kMicrosPerMinute = 60'000'000;
constexpr int64_t kPeriodMicros = static_cast<int64_t>(CellSpawner::kPeriodSeconds) * 1'000'000;

int64_t MicrosBetween(engine::DateTime from, engine::DateTime to) { return to.Microseconds() - from.Microseconds(); }

/// Rounds a / b towards positive infinity (b > 0).
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

void AddCells(int count) {
    BodyIsland* island = BodyIsland::Instance.Get();
    if (!island) {
        if (count > 0) engine::Log::Warning("CellSpawner: no island to put {} cell(s) on", count);
        return;
    }
    for (int i = 0; i < count; ++i) island->AddCell();
}

}  // namespace

void CellSpawner::Start() {
    LoadRecord();
    // One wandering cell per held cell. A damaged record may hold more than the capacity; the
    // island never shows more cells than a spawner can hold.
    AddCells(std::clamp(record.amount, 0, kCapacity));
}

void CellSpawner::LoadRecord() {
    engine::Log::Info("Loaded :{}", ToString(bodyPart));
    const std::string text = GetWorld().GetStore().GetString(SpawnRecord::KeyFor(bodyPart), "");
    std::optional<SpawnRecord> stored = text.empty() ? std::nullopt : SpawnRecord::FromJson(text);
    if (!text.empty() && !stored) {
        engine::Log::Warning("CellSpawner: the record of {} cannot be read ({}); starting afresh", ToString(bodyPart), text);
    }
    if (!stored) {
        InitRecord();
        SaveRecord();
        return;
    }
    record = *stored;
    if (record.amount < 0) {
        // A negative count would hand out extra cells when the production clamps it back to 0.
        engine::Log::Warning("CellSpawner: the record of {} holds {} cells; read as 0", ToString(bodyPart), record.amount);
        record.amount = 0;
    }
}

void CellSpawner::InitRecord() {
    record = SpawnRecord{};
    record.bodyPart = bodyPart;
    record.amount = 0;
    record.spawnTime = GetWorld().GetClock().Now();
}

void CellSpawner::SaveRecord() {
    const std::string key = SpawnRecord::KeyFor(bodyPart);
    if (!GetWorld().GetStore().SetString(key, record.ToJson())) {
        engine::Log::Warning("CellSpawner: could not store \"{}\"", key);
    }
}

void CellSpawner::ResetSpawner() {
    InitRecord();
    SaveRecord();
}

void CellSpawner::FixedUpdate() {
    if (record.amount >= kCapacity) {
        // Full: the timer stands still until a claim or reset gives a fresh record.
        UpdateProgress(1.0f, TipFor(record.amount, 0));
        return;
    }
    const engine::DateTime now = GetWorld().GetClock().Now();
    int64_t elapsed = MicrosBetween(record.spawnTime, now);
    if (elapsed >= kPeriodMicros) {
        const int64_t periods = (elapsed / kMicrosPerMinute) / 3;
        const int before = record.amount;
        const int after = static_cast<int>(std::min<int64_t>(before + periods, kCapacity));
        // Whatever lies beyond the counted periods is dropped: a new full period starts now.
        record.spawnTime = now;
        record.amount = after;
        SaveRecord();
        AddCells(after - before);
        if (record.amount >= kCapacity) {
            // Filled up just now: show it full at once rather than a fresh period that cannot run.
            UpdateProgress(1.0f, TipFor(record.amount, 0));
            return;
        }
        elapsed = 0;
    }
    const float progress = static_cast<float>(static_cast<double>(elapsed) / 1e6 / kPeriodSeconds);
    UpdateProgress(progress, TipFor(record.amount, elapsed));
}

void CellSpawner::UpdateProgress(float progress, const std::string& tip) {
    if (auto* label = amountText.Get()) {
        const std::string amount = std::to_string(record.amount);
        if (label->GetText() != amount) label->SetText(amount);
    }
    if (auto* bar = progressBar.Get()) bar->SetValue(progress, false);
    if (auto* label = tipText.Get()) {
        if (label->GetText() != tip) label->SetText(tip);
    }
}

std::string CellSpawner::TipFor(int amount, int64_t elapsedMicros) {
    if (amount >= kCapacity) return "MAX";
    // Minutes still to wait, rounded up: the whole 3 minutes at the very start of a period read 3
    // (not 4), 2:59 left reads 3, 0:01 left reads 1.
    const int64_t minutes = CeilDiv(kPeriodMicros - elapsedMicros, kMicrosPerMinute);
    return std::to_string(minutes) + "min";
}

}  // namespace Island
