#pragma once
/// A method call wired up in content: "when this happens, call Open on the Door object".
///
///     "onFinish": [ {"target": "UI/Win Panel", "method": "Show"} ]
///
/// Invoke() calls the registered method `Show` on every live component of the target object whose
/// registered type (or a registered base) has a method of that name, each inside world.SafeCall, so
/// a throwing listener is logged and the others still run. Disabled components are called too; a
/// destroyed target makes the action do nothing.

#include <string>

#include "engine/core/GameObject.h"

namespace engine::content {

class TypeRegistry;

class BoundAction {
public:
    BoundAction() = default;
    /// An action built in code; `registry` must outlive it.
    BoundAction(GameObject* target, std::string method, const TypeRegistry& registry);

    /// Set in content (it may still do nothing if its target was destroyed).
    bool IsSet() const { return !m_method.empty(); }
    GameObject* Target() const { return m_target.Get(); }
    const std::string& Method() const { return m_method; }

    /// Calls the method on every matching live component of the target; returns how many were
    /// called (whether or not they threw).
    int Invoke() const;

private:
    Ref<GameObject> m_target;
    std::string m_method;
    const TypeRegistry* m_registry = nullptr;
};

/// Invokes each action of a list in order; returns the total number of calls.
int InvokeAll(const std::vector<BoundAction>& actions);

}  // namespace engine::content
