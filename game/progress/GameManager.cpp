#include "game/progress/GameManager.h"

#include <memory>

#include "engine/anim/Tween.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "game/ui/PopupManager.h"

engine::Ref<GameManager> GameManager::Instance;
bool GameManager::IsGameOver = false;

namespace {

/// After a scene operation has finished: report a failure, then lift the dark overlay.
void FinishSceneOperation(const engine::AsyncOperation* operation, const char* what) {
    if (operation && !operation->error.empty()) {
        engine::Log::Warning("{} \"{}\" failed: {}", what, GameManager::kIslandScene, operation->error);
    }
    if (UI::PopupManager* popups = UI::PopupManager::Instance.Get()) popups->CloseDarkPopup();
}

}  // namespace

void GameManager::Awake() {
    Instance = this;
    GetWorld().GetSubsystem<engine::TweenManager>().SetCapacity(600, 60);
}

void GameManager::LoadBodyIsland() {
    StartCoroutine(LoadSceneAsync());
}

void GameManager::UnloadBodyIsland() {
    StartCoroutine(UnloadSceneAsync());
}

// Coroutines start suspended, so the scene operation begins only when the caller starts the
// routine, not when it asks for it.
engine::Routine GameManager::LoadSceneAsync() {
    std::shared_ptr<engine::AsyncOperation> operation =
        GetWorld().LoadSceneAsync(kIslandScene, /*additive=*/true);
    while (operation && !operation->isDone) co_await engine::NextFrame();
    FinishSceneOperation(operation.get(), "loading");
}

engine::Routine GameManager::UnloadSceneAsync() {
    std::shared_ptr<engine::AsyncOperation> operation = GetWorld().UnloadSceneAsync(kIslandScene);
    while (operation && !operation->isDone) co_await engine::NextFrame();
    FinishSceneOperation(operation.get(), "unloading");
}
