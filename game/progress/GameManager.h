#pragma once
// The run scene's coordinator: loads and unloads the body island, holds the end-of-run latch.

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

class GameManager : public engine::Behaviour {
public:
    static engine::Ref<GameManager> Instance;
    /// True from the moment a run's end popup is scheduled until the next run start or a revive.
    static bool IsGameOver;
    static constexpr const char* kIslandScene = "MIni";

    void Awake() override;

    void LoadBodyIsland();
    void UnloadBodyIsland();
    engine::Routine LoadSceneAsync();
    engine::Routine UnloadSceneAsync();
};
