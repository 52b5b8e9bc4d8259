#pragma once
// The player's progress for the whole process, written through to the preference store at once.

#include <vector>

#include "engine/core/Component.h"
#include "game/progress/BodyPart.h"

namespace engine {
class PreferenceStore;
}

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

    /// The store progress is written to (the world's, set when GameData loads).
    static engine::PreferenceStore* Store();
    /// Loads from store into the process-wide values (used by Awake; tests call it directly).
    static void Load(engine::PreferenceStore& store);
    /// Back to the values of a fresh process (tests only).
    static void ResetForTests();
};
