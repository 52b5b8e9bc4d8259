#pragma once
/// A navigation graph of screens: each node names a screen object and the actions to run when it is
/// shown. Going to a node activates its screen, deactivates every other node's screen, then runs the
/// node's show actions.
///
///     auto* nav = ui::NavigationController::Find(world, "Main Controller");
///     nav->GoToNode("Shop");

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/UiAction.h"

namespace engine::ui {

struct NavigationNode {
    std::string name;
    /// The screen shown for this node (several nodes may share one).
    Ref<GameObject> screen;
    /// Run in order after the screen is activated (content actions or code).
    std::vector<UiAction> showActions;
};

class NavigationController final : public Component {
public:
    /// The name it is found by ("Main Controller"); its object's name when empty.
    std::string controllerName;
    std::vector<NavigationNode> nodes;

    NavigationNode& AddNode(std::string name, GameObject* screen, std::vector<UiAction> showActions = {});
    NavigationNode* FindNode(std::string_view name);

    /// Shows the named node. False (and an error logged) for a name that is not a node.
    bool GoToNode(std::string_view name);
    /// The node last gone to; empty before the first.
    const std::string& GetCurrentNode() const { return m_current; }
    const std::string& GetControllerName() const {
        return controllerName.empty() ? GetName() : controllerName;
    }

    /// The controller with that name among every live controller (inactive ones too), or null.
    static NavigationController* Find(World& world, std::string_view name);

protected:
    void OnAttach() override;
    void OnDetach() override;

private:
    std::string m_current;
};

}  // namespace engine::ui
