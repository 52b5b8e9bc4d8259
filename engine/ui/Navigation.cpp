/*
 * Switches between screens by activating the chosen node's object and deactivating those of the
 * other nodes, then telling UiSystem and running the node's actions. A controller joins UiSystem's
 * list when attached and leaves it when detached, and the static lookup by name searches that
 * list.
 */
#include "engine/ui/Navigation.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/UiSystem.h"

namespace engine::ui {

NavigationNode& NavigationController::AddNode(std::string name, GameObject* screen,
                                              std::vector<UiAction> showActions) {
    nodes.push_back({std::move(name), Ref<GameObject>(screen), std::move(showActions)});
    // The reference points into the vector, so a later AddNode may leave it dangling.
    return nodes.back();
}

NavigationNode* NavigationController::FindNode(std::string_view name) {
    for (NavigationNode& n : nodes) {
        if (n.name == name) return &n;
    }
    return nullptr;
}

bool NavigationController::GoToNode(std::string_view name) {
    NavigationNode* node = FindNode(name);
    if (!node) {
        Log::Error("Navigation '{}': there is no node '{}'", GetControllerName(), name);
        return false;
    }
    // Copies: activation callbacks may change the graph.
    std::string nodeName = node->name;
    GameObject* target = node->screen.Get();
    std::vector<UiAction> actions = node->showActions;
    std::vector<Ref<GameObject>> others;
    for (const NavigationNode& n : nodes) {
        // Compared by screen rather than by node, so a screen shared with another node is not
        // switched off again.
        if (n.screen.Get() != target) others.push_back(n.screen);
    }

    Ref<NavigationController> self(this);
    // While these activation callbacks run, m_current still names the previous node.
    if (target) target->SetActive(true);
    for (const Ref<GameObject>& other : others) {
        if (GameObject* o = other.Get()) o->SetActive(false);
    }
    // A callback may have destroyed this controller, so no member may be touched; the screens did
    // change, hence true.
    if (!self) return true;
    m_current = nodeName;
    World& world = GetWorld();
    world.GetSubsystem<UiSystem>().NotifyNavigation(*this, nodeName);
    RunActions(world, this, "navigation show action", std::move(actions));
    return true;
}

NavigationController* NavigationController::Find(World& world, std::string_view name) {
    for (NavigationController* c : world.GetSubsystem<UiSystem>().GetNavigationControllers()) {
        if (c->GetControllerName() == name && !c->gameObject().IsDestroyRequested()) return c;
    }
    return nullptr;
}

void NavigationController::OnAttach() {
    GetWorld().GetSubsystem<UiSystem>().Register(*this);
}

void NavigationController::OnDetach() {
    if (UiSystem* ui = GetWorld().FindSubsystem<UiSystem>()) ui->Unregister(*this);
}

}  // namespace engine::ui
