#pragma once
// The player's progress for the whole process, written through to the preference store at once.

#include <vector>

#include "engine/core/Component.h"
#include "engine/platform/PreferenceStore.h"
#include "game/progress/BodyPart.h"

class GameData : public engine::Behaviour {
public:
    static engine::Ref<GameData> Instance;

    /// Loads the stored progress; runs when the behaviour is created in the run scene.
    void Awake() override;
    /// Stops writing to this world's store once the run scene goes away (the values stay).
    void OnDestroy() override;

    // Process-wide progress. Reading gives the value in memory; writing stores it under its key,
    // every time, also when the value did not change.
    static int Level();
    static void SetLevel(int value);
    static int Point();
    static void SetPoint(int value);
    static int Count();
    static void SetCount(int value);
    static int StartCells();
    static void SetStartCells(int value);
    static const std::vector<BodyPart>& UnlockedBodyParts();
    static bool IsUnlocked(BodyPart part);
    /// Unlocks a part (the caller has charged its price); a part already unlocked changes nothing.
    static void UnlockPart(BodyPart part);

    /// Values that change by an amount: the sum, held at the int limits instead of overflowing
    /// (a stored balance near 2147483647 plus a reward stays 2147483647).
    static int SaturatingAdd(int value, int amount);

    /// Groups the progress writes of one player action (a victory's level and coins, a purchase's
    /// coins and part, a claim's cells and spawn records) so they are saved together or not at all.
    class [[nodiscard]] SaveTogether {
    public:
        SaveTogether();
        SaveTogether(const SaveTogether&) = delete;
        SaveTogether& operator=(const SaveTogether&) = delete;

    private:
        engine::PreferenceStore::Batch m_batch;
    };

    /// The store progress is written to (the world's, set when GameData loads).
    static engine::PreferenceStore* Store();
    /// Loads from store into the process-wide values (used by Awake; tests call it directly).
    /// Stored values that no play can produce are corrected in memory, each with a log line:
    /// Level and StartCells at least 1 (StartCells at most 10000), Point and Count not below 0.
    static void Load(engine::PreferenceStore& store);
    /// Back to the values of a fresh process (tests only).
    static void ResetForTests();
};
