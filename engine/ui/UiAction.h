#pragma once
/// Callbacks that UI content binds: a button's click actions, a navigation node's show actions.
/// The content loader turns each bound action (a target object and a method name) into one of these.

#include <functional>
#include <string_view>
#include <vector>

namespace engine {
class Object;
class World;
}  // namespace engine

namespace engine::ui {

using UiAction = std::function<void()>;

/// Runs each set action in order, each inside the world's fault containment (a throwing action is
/// logged with context's name and the rest still run). Works on a copy, so an action may change the
/// list it came from.
void RunActions(World& world, const Object* context, std::string_view what, std::vector<UiAction> actions);

}  // namespace engine::ui
