#pragma once
// What the run scene's popups need from content and from each other: the catalogue that hands the
// popup templates to the popup service, the show hook through which a popup's layout runs its
// set-up, and the way the end popups leave for the menu.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/ui/UiAction.h"

namespace engine {
class World;
namespace ui {
class NavigationController;
}
namespace content {
class TypeRegistry;
}
}  // namespace engine

namespace UI {

/// The popups of the run scene by name ("Settlement - Victory" → popups/settlement_victory);
/// registers each with the popup service when it wakes, replacing any template of the same name.
class PopupCatalog : public engine::Behaviour {
public:
    std::map<std::string, engine::Prefab> popups;

    void Awake() override;
};

/// Runs content-bound actions each time its object is shown (activated): a popup's layout puts
/// its InitPopup here, so it runs when the popup opens, after the opener has set it up.
class PopupEvents : public engine::Behaviour {
public:
    std::vector<engine::ui::UiAction> onShow;

    void OnEnable() override;
};

/// A control's way to another screen: Go moves the navigation graph to node (content binds it to a
/// button, e.g. after the menu's start control has started the run).
class ScreenLink : public engine::Behaviour {
public:
    /// The graph to move; the scene's "Main Controller" when not set.
    engine::Ref<engine::ui::NavigationController> controller;
    std::string node;
    /// Go once before the first frame (the screen the scene opens on).
    bool goOnStart = false;

    void Start() override;
    void Go();
};

/// What the level-end popups report with their events: "level : L count : C".
std::string LevelCountValue();

/// Name of the navigation graph of the run scene's screens, and of its menu node.
inline constexpr const char* kMainController = "Main Controller";
inline constexpr const char* kMenuNode = "Menu UI";

/// Opens the "Dark" overlay and runs action once it covers the screen. When no overlay can be
/// opened (no popup manager, or no "Dark" popup) the action runs at once instead, so a level
/// transition never waits for an overlay that will not come.
void RunBehindDarkOverlay(engine::World& world, std::function<void()> action);

/// The "Main Controller" graph goes to "Menu UI" (nothing when the graph is missing).
void GoToMenu(engine::World& world);

}  // namespace UI

/// Registers the end popups (GameWinPopup, GameLosePopup), PopupCatalog, PopupEvents and ScreenLink; called
/// from the ui folder's registration.
void RegisterPopupFlowTypes(engine::content::TypeRegistry& registry);
