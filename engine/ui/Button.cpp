/*
 * Decides whether a button can be clicked and carries the click out: UiSystem is notified first,
 * then the content actions run, then the code handler.
 */
#include "engine/ui/Button.h"

#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiAction.h"
#include "engine/ui/UiSystem.h"

namespace engine::ui {

// The list is taken by value, so an action that edits the button's onClickActions does not disturb
// this loop.
void RunActions(World& world, const Object* context, std::string_view what, std::vector<UiAction> actions) {
    for (const UiAction& action : actions) {
        if (action) world.SafeCall(context, what, action);
    }
}

bool Button::IsInteractable() const {
    return interactable && IsEnabled() && gameObject().IsActiveInHierarchy() &&
           GroupsAllowInteraction(gameObject());
}

bool Button::Click() {
    if (!IsInteractable()) return false;
    World& world = GetWorld();
    // Tested after the actions have run, so the handler is skipped if they destroyed the button.
    Ref<Button> self(this);
    world.GetSubsystem<UiSystem>().NotifyClick(*this);
    RunActions(world, this, "button click action", onClickActions);
    // A copy: the handler may replace itself or destroy the button.
    std::function<void()> handler = m_onClick;
    if (handler && self) world.SafeCall(this, "button click", handler);
    return true;
}

void ClickSound::Awake() { GetWorld().GetSubsystem<UiSystem>().SetClickSound(database, sound); }

}  // namespace engine::ui
