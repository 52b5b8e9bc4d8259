/*
 * Resolves a target object and a method name to calls on its components at the moment of invoking,
 * so nothing is bound in advance. The component list is captured first and each entry is checked
 * again just before its call.
 */
#include "engine/content/BoundAction.h"

#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"

namespace engine::content {

BoundAction::BoundAction(GameObject* target, std::string method, const TypeRegistry& registry)
    : m_target(target), m_method(std::move(method)), m_registry(&registry) {}

int BoundAction::Invoke() const {
    GameObject* target = m_target.Get();
    // A default-constructed action has no registry and ends here with 0.
    if (!target || !m_registry || m_method.empty()) return 0;
    // Listeners may add or remove components while we go: work from handles taken up front.
    std::vector<Ref<Component>> components;
    for (Component* c : target->GetComponents<Component>()) components.emplace_back(c);
    World& world = target->GetWorld();
    int called = 0;
    for (const Ref<Component>& ref : components) {
        Component* c = ref.Get();
        if (!c) continue;
        // An earlier call in this loop may have removed this component while its handle still
        // resolves.
        if (c->IsRemoved()) continue;
        const ComponentTypeInfo* type = m_registry->FindComponentOf(*c);
        const MethodInfo* method = type ? type->FindMethod(m_method) : nullptr;
        if (!method) continue;
        ++called;
        world.SafeCall(c, m_method, [&] { method->call(*c); });
    }
    return called;
}

int InvokeAll(const std::vector<BoundAction>& actions) {
    int called = 0;
    for (const BoundAction& a : actions) called += a.Invoke();
    return called;
}

}  // namespace engine::content
