/*
 * Moves the game between popups and screens. Popup templates listed in content are registered by
 * name with the popup service, and screen changes go through a navigation graph. The win and lose
 * popups pass their level rebuild to RunBehindDarkOverlay and call GoToMenu at the end of that
 * same action.
 */
#include "game/ui/PopupFlow.h"

#include <fmt/format.h>

#include <utility>

#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Popup.h"
#include "engine/ui/UiTypes.h"
#include "game/progress/GameData.h"
#include "game/ui/PopupManager.h"

namespace UI {

// Level 3 with count 7 gives "level : 3 count : 7". The popups append parts such as " type :
// revive" for tracking, so the spacing belongs to the value sent.
std::string LevelCountValue() {
    return fmt::format("level : {0} count : {1}", GameData::Level(), GameData::Count());
}

void PopupCatalog::Awake() {
    auto& service = GetWorld().GetSubsystem<engine::ui::PopupService>();
    for (const auto& [name, prefab] : popups) {
        // One entry without a template costs only itself; the loop goes on to register the others.
        if (!prefab) {
            engine::Log::Warning("PopupCatalog: the popup \"{}\" has no template", name);
            continue;
        }
        service.Register(name, prefab);
    }
}

void PopupEvents::OnEnable() {
    engine::ui::RunActions(GetWorld(), this, "popup shown", onShow);
}

void ScreenLink::Start() {
    if (goOnStart) Go();
}

void ScreenLink::Go() {
    engine::ui::NavigationController* nav = controller.Get();
    // The fallback is looked up on each call and not stored in controller.
    if (!nav) nav = engine::ui::NavigationController::Find(GetWorld(), kMainController);
    if (!nav) {
        engine::Log::Warning("ScreenLink on '{}': no navigation graph to move to \"{}\"", GetName(), node);
        return;
    }
    nav->GoToNode(node);
}

// The action can run well after this call, so whatever it captures must cope with that: the win
// and lose popups capture a Ref to themselves and test it before use.
void RunBehindDarkOverlay(engine::World& world, std::function<void()> action) {
    PopupManager* manager = PopupManager::Instance.Get();
    engine::ui::Popup* before = manager ? manager->CurrentDarkPopup() : nullptr;
    // Passed without std::move, because the fallback below may still need the action.
    if (manager) manager->OpenDarkPopup(action);
    engine::ui::Popup* after = manager ? manager->CurrentDarkPopup() : nullptr;
    // A new overlay is recognised by comparing pointers. None before and A after means A will run
    // the action; A both times, or none after, means nothing opened, and the action runs below
    // instead.
    if (after && after != before) return;
    // No overlay came up, so its completion will never run the action.
    engine::Log::Warning("No \"{}\" overlay could be opened; the transition runs uncovered",
                         PopupManager::kDarkPopup);
    world.SafeCall(nullptr, "transition without overlay", action);
}

void GoToMenu(engine::World& world) {
    if (auto* nav = engine::ui::NavigationController::Find(world, kMainController)) {
        nav->GoToNode(kMenuNode);
    } else {
        engine::Log::Warning("No navigation graph \"{}\"; the menu cannot be shown", kMainController);
    }
}

}  // namespace UI

void RegisterPopupFlowTypes(engine::content::TypeRegistry& registry) {
    using UI::GameLosePopup;
    using UI::GameWinPopup;

    registry.RegisterComponent<GameWinPopup>("GameWinPopup")
        .Field("coinText", &GameWinPopup::coinText)
        .Field("levelText", &GameWinPopup::levelText)
        .Field("rewardText", &GameWinPopup::rewardText)
        .Field("noAdNotice", &GameWinPopup::noAdNotice)
        .Field("reward", &GameWinPopup::reward)
        .Method("InitPopup", &GameWinPopup::InitPopup)
        .Method("DoubleClaim", &GameWinPopup::DoubleClaim)
        .Method("NextLevel", &GameWinPopup::NextLevel);

    // Unlike the win popup, this one has no reward field: its InitPopup always writes "+0" to
    // rewardText.
    registry.RegisterComponent<GameLosePopup>("GameLosePopup")
        .Field("coinText", &GameLosePopup::coinText)
        .Field("levelText", &GameLosePopup::levelText)
        .Field("rewardText", &GameLosePopup::rewardText)
        .Field("noAdNotice", &GameLosePopup::noAdNotice)
        .Method("InitPopup", &GameLosePopup::InitPopup)
        .Method("Revive", &GameLosePopup::Revive)
        .Method("TryAgain", &GameLosePopup::TryAgain);

    registry.RegisterComponent<UI::PopupCatalog>("PopupCatalog").Field("popups", &UI::PopupCatalog::popups);
    registry.RegisterComponent<UI::PopupEvents>("PopupEvents").Field("onShow", &UI::PopupEvents::onShow);
    registry.RegisterComponent<UI::ScreenLink>("ScreenLink")
        .Field("controller", &UI::ScreenLink::controller)
        .Field("node", &UI::ScreenLink::node)
        .Field("goOnStart", &UI::ScreenLink::goOnStart)
        .Method("Go", &UI::ScreenLink::Go);
}
